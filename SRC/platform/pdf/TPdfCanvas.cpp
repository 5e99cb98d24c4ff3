#include "platform/pdf/TPdfCanvas.h"

#include <fribidi.h>
#include <hpdf.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/Windows1252.h"

#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfDoc.h"
#include "platform/pdf/TPdfImage.h"

namespace {

HPDF_REAL red(int color) { return static_cast<HPDF_REAL>(color & 0xFF) / 255.0f; }
HPDF_REAL green(int color) { return static_cast<HPDF_REAL>((color >> 8) & 0xFF) / 255.0f; }
HPDF_REAL blue(int color) { return static_cast<HPDF_REAL>((color >> 16) & 0xFF) / 255.0f; }
HPDF_REAL real(double value) { return static_cast<HPDF_REAL>(value); }

// The bytes of the UTF-8 character at `at`: a malformed byte is one
// character of its own.
std::size_t characterLength(std::string_view text, std::size_t at)
{
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
    if (at + length > text.size()) return 1;
    for (std::size_t i = 1; i < length; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
    return length;
}

// Whether the standard fonts show the character: Windows-1252 has it, or it
// is not a character at all (a malformed byte prints as "?", as ever).
bool winAnsiShows(std::string_view character)
{
    const std::u32string decoded = utf8ToUnicode(character);
    return decoded.size() != 1 || decoded[0] == 0xFFFD || unicodeToWindows1252(decoded[0]) >= 0;
}

template <typename Each>
void forEachCharacter(std::string_view text, Each each)
{
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = characterLength(text, at);
        each(text.substr(at, length));
        at += length;
    }
}

bool isRightToLeft(char32_t c)
{
    return FRIBIDI_IS_RTL(fribidi_get_bidi_type(static_cast<FriBidiChar>(c)));
}

// A mark that sits on the letter before it (an accent typed as its own
// character, a Hebrew point).
bool isMark(std::string_view character)
{
    const std::u32string decoded = utf8ToUnicode(character);
    return decoded.size() == 1 && fribidi_get_bidi_type(static_cast<FriBidiChar>(decoded[0])) == FRIBIDI_TYPE_NSM;
}

// The text a letter at a time: each letter with the marks typed after it.
template <typename Each>
void forEachLetter(std::string_view text, Each each)
{
    std::size_t start = 0;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t length = characterLength(text, at);
        if (at > start && !isMark(text.substr(at, length))) {
            each(text.substr(start, at - start));
            start = at;
        }
        at += length;
    }
    if (at > start) each(text.substr(start));
}

// A line as the page draws it, glyph after glyph from the left: the
// right-to-left runs (Hebrew, Arabic) in visual order with their brackets
// mirrored and their marks after their letters, Arabic letters in their
// joined forms. The line reads in the direction of its first letter that
// has one, as the screen lays it out (a Hebrew name right to left, its
// Latin words and numbers within it); a line without a right-to-left
// character is as typed.
std::string visualOrder(const std::string& utf8)
{
    const std::u32string logical = utf8ToUnicode(utf8);
    if (std::none_of(logical.begin(), logical.end(), isRightToLeft)) return utf8;
    std::vector<FriBidiChar> in(logical.begin(), logical.end());
    std::vector<FriBidiChar> out(in.size());
    FriBidiParType direction = FRIBIDI_PAR_ON;
    if (!fribidi_log2vis(in.data(), static_cast<FriBidiStrIndex>(in.size()), &direction, out.data(), nullptr, nullptr,
                         nullptr))
        return utf8;
    std::string visual;
    for (const FriBidiChar c : out) appendUtf8(visual, static_cast<char32_t>(c));
    return visual;
}

// What the page draws for each character of a line in visual order. The
// marks that only steer the order (U+200E, U+200F and the like) draw
// nothing. A character past the basic plane (an emoji) has no glyph the
// PDF can show: it draws as an empty box, as one no face has does, never
// as nothing.
std::string drawnCharacters(const std::string& visual)
{
    std::string drawn;
    bool changed = false;
    for (const char32_t c : utf8ToUnicode(visual)) {
        // U+FEFF is also what the joining leaves where lam and alef became
        // one glyph.
        const bool steering = c == 0x061C || c == 0x200E || c == 0x200F || (c >= 0x202A && c <= 0x202E) ||
                              (c >= 0x2066 && c <= 0x2069) || c == 0xFEFF;
        if (steering) {
            changed = true;
        } else if (c > 0xFFFF) {
            appendUtf8(drawn, 0x25A1);
            changed = true;
        } else {
            appendUtf8(drawn, c);
        }
    }
    return changed ? drawn : visual;
}

std::string drawnLine(const std::string& typed)
{
    return drawnCharacters(visualOrder(typed));
}

bool needsUnicode(std::string_view utf8)
{
    bool needs = false;
    forEachCharacter(utf8, [&](std::string_view character) { needs = needs || !winAnsiShows(character); });
    return needs;
}

// The text in runs of one face: Windows-1252 bytes for the standard font
// (no face) and a Type 1 face, or UTF-8 for a unicode face; a document
// without unicode faces writes every run in the standard font. A letter goes
// with its marks into the face of the first of them the standard fonts lack,
// so a mark after a Windows-1252 letter ("Q" and U+0301) is drawn on its
// letter: alone in a run of its own it would have no width, and libharu
// writes no text of no width.
struct TTextRun {
    std::string face;
    std::string bytes;
};

template <typename FaceOf>
std::string letterFace(std::string_view letter, FaceOf faceOf)
{
    std::string face;
    bool found = false;
    forEachCharacter(letter, [&](std::string_view character) {
        if (found || winAnsiShows(character)) return;
        face = faceOf(character);
        found = true;
    });
    return face;
}

// letterFaceOf gives the face of a whole letter.
template <typename LetterFaceOf>
std::vector<TTextRun> textRuns(std::string_view utf8, LetterFaceOf letterFaceOf)
{
    std::vector<TTextRun> runs;
    std::string pending;
    std::string pendingFace;
    auto flush = [&] {
        if (pending.empty()) return;
        const bool singleByte = pendingFace.empty() || TPdfDoc::singleByteFace(pendingFace);
        runs.push_back({pendingFace, singleByte ? utf8ToWindows1252(pending) : pending});
        pending.clear();
    };
    forEachLetter(utf8, [&](std::string_view letter) {
        const std::string face = letterFaceOf(letter);
        if (face != pendingFace) flush();
        pendingFace = face;
        pending += letter;
    });
    flush();
    return runs;
}

} // namespace

void TPdfCanvas::setPage(void* page)
{
    page_ = page;
    pageWidth_ = 595;
    pageHeight_ = 842;
    fontSize_ = 0;
}

void* TPdfCanvas::page() const
{
    if (!page_) throw EPdfError("PDF drawing without a page");
    return page_;
}

void TPdfCanvas::SetPageWidth(double points)
{
    HPDF_Page_SetWidth(static_cast<HPDF_Page>(page()), static_cast<HPDF_REAL>(points));
    doc_.check("page width");
    pageWidth_ = points;
}

void TPdfCanvas::SetPageHeight(double points)
{
    HPDF_Page_SetHeight(static_cast<HPDF_Page>(page()), static_cast<HPDF_REAL>(points));
    doc_.check("page height");
    pageHeight_ = points;
}

void TPdfCanvas::SetRGBFillColor(int color)
{
    HPDF_Page_SetRGBFill(static_cast<HPDF_Page>(page()), red(color), green(color), blue(color));
    doc_.check("fill colour");
}

void TPdfCanvas::SetRGBStrokeColor(int color)
{
    HPDF_Page_SetRGBStroke(static_cast<HPDF_Page>(page()), red(color), green(color), blue(color));
    doc_.check("stroke colour");
}

void TPdfCanvas::Rectangle(double x, double y, double width, double height)
{
    HPDF_Page_Rectangle(static_cast<HPDF_Page>(page()), real(x), real(y), real(width), real(height));
    doc_.check("rectangle");
}

void TPdfCanvas::Fill()
{
    HPDF_Page_Fill(static_cast<HPDF_Page>(page()));
    doc_.check("fill");
}

void TPdfCanvas::SetLineWidth(double width)
{
    HPDF_Page_SetLineWidth(static_cast<HPDF_Page>(page()), real(width < 0 ? 0 : width));
    doc_.check("line width");
}

// libharu refuses a zero in a dash array; PDF's solid line is the empty one.
void TPdfCanvas::SetDash(const std::vector<std::uint16_t>& pattern, unsigned phase)
{
    if (pattern.empty() || pattern.front() == 0) {
        HPDF_Page_SetDash(static_cast<HPDF_Page>(page()), nullptr, 0, 0);
    } else {
        HPDF_Page_SetDash(static_cast<HPDF_Page>(page()), pattern.data(), static_cast<HPDF_UINT>(pattern.size()),
                          phase);
    }
    doc_.check("dash pattern");
}

void TPdfCanvas::MoveTo(double x, double y)
{
    HPDF_Page_MoveTo(static_cast<HPDF_Page>(page()), real(x), real(y));
    doc_.check("move");
}

void TPdfCanvas::LineTo(double x, double y)
{
    HPDF_Page_LineTo(static_cast<HPDF_Page>(page()), real(x), real(y));
    doc_.check("line");
}

void TPdfCanvas::Stroke()
{
    HPDF_Page_Stroke(static_cast<HPDF_Page>(page()));
    doc_.check("stroke");
}

void TPdfCanvas::SetFont(const std::string& name, double size)
{
    // libharu refuses sizes outside (0, 600]; a text from elsewhere may ask
    // for anything.
    size = std::clamp(size, 0.1, static_cast<double>(HPDF_MAX_FONTSIZE));
    HPDF_Page_SetFontAndSize(static_cast<HPDF_Page>(page()), static_cast<HPDF_Font>(doc_.font(name)), real(size));
    doc_.check("font");
    fontSize_ = size;
    fontName_ = name;
}

void TPdfCanvas::SetLeading(double leading)
{
    HPDF_Page_SetTextLeading(static_cast<HPDF_Page>(page()), real(leading));
    doc_.check("text leading");
}

void TPdfCanvas::SetHorizontalScaling(double percent)
{
    // libharu takes 10 % to 300 %.
    HPDF_Page_SetHorizontalScalling(static_cast<HPDF_Page>(page()), real(std::clamp(percent, 10.0, 300.0)));
    doc_.check("horizontal scaling");
}

void TPdfCanvas::TextOut(double x, double y, const std::string& winAnsi)
{
    BeginText();
    HPDF_Page_TextOut(static_cast<HPDF_Page>(page()), real(x), real(y), winAnsi.c_str());
    doc_.check("text");
    EndText();
}

void TPdfCanvas::BeginText()
{
    HPDF_Page_BeginText(static_cast<HPDF_Page>(page()));
    doc_.check("text object");
}

void TPdfCanvas::EndText()
{
    HPDF_Page_EndText(static_cast<HPDF_Page>(page()));
    doc_.check("text object end");
}

void TPdfCanvas::MoveTextPoint(double x, double y)
{
    HPDF_Page_MoveTextPos(static_cast<HPDF_Page>(page()), real(x), real(y));
    doc_.check("text position");
}

void TPdfCanvas::ShowText(const std::string& winAnsi)
{
    if (winAnsi.empty()) return;
    HPDF_Page_ShowText(static_cast<HPDF_Page>(page()), winAnsi.c_str());
    doc_.check("text");
}

void TPdfCanvas::MoveToNextLine()
{
    HPDF_Page_MoveToNextLine(static_cast<HPDF_Page>(page()));
    doc_.check("next line");
}

double TPdfCanvas::TextWidth(const std::string& winAnsi) const
{
    return TextWidth(fontName_, fontSize_, winAnsi);
}

int TPdfCanvas::MeasureText(const std::string& winAnsi, double width) const
{
    return MeasureText(fontName_, fontSize_, winAnsi, width);
}

double TPdfCanvas::TextWidth(const std::string& fontName, double size, const std::string& winAnsi) const
{
    const auto& widths = doc_.glyphWidths(fontName);
    long units = 0;
    for (const char c : winAnsi) units += widths[static_cast<unsigned char>(c)];
    return static_cast<double>(units) * size / 1000.0;
}

int TPdfCanvas::MeasureText(const std::string& fontName, double size, const std::string& winAnsi, double width) const
{
    const auto& widths = doc_.glyphWidths(fontName);
    long units = 0;
    int count = 0;
    for (const char c : winAnsi) {
        units += widths[static_cast<unsigned char>(c)];
        if (static_cast<double>(units) * size / 1000.0 > width) break;
        ++count;
    }
    return count;
}

void TPdfCanvas::GSave()
{
    HPDF_Page_GSave(static_cast<HPDF_Page>(page()));
    doc_.check("graphics state save");
}

void TPdfCanvas::GRestore()
{
    HPDF_Page_GRestore(static_cast<HPDF_Page>(page()));
    doc_.check("graphics state restore");
}

void TPdfCanvas::Concat(double a, double b, double c, double d, double e, double f)
{
    HPDF_Page_Concat(static_cast<HPDF_Page>(page()), real(a), real(b), real(c), real(d), real(e), real(f));
    doc_.check("matrix");
}

void TPdfCanvas::ClipRect(double x, double y, double width, double height)
{
    auto* p = static_cast<HPDF_Page>(page());
    HPDF_Page_Rectangle(p, real(x), real(y), real(width), real(height));
    HPDF_Page_Clip(p);
    HPDF_Page_EndPath(p);
    doc_.check("clip");
}

void TPdfCanvas::DrawXObject(double x, double y, double width, double height, const std::string& name)
{
    TPdfImage* image = doc_.findXObject(name);
    if (!image) throw EPdfError("PDF image '" + name + "' is not in the document");
    drawImage(*image, x, y, width, height);
}

void TPdfCanvas::drawImage(TPdfImage& image, double x, double y, double width, double height)
{
    HPDF_Page_DrawImage(static_cast<HPDF_Page>(page()), static_cast<HPDF_Image>(image.handle_), real(x), real(y),
                        real(width), real(height));
    doc_.check("image");
}

void TPdfCanvas::TextOutUtf8(double x, double y, const std::string& utf8)
{
    bool family = false;
    forEachLetter(utf8, [&](std::string_view letter) { family = family || !doc_.familyFace(fontName_, letter).empty(); });
    if (!needsUnicode(utf8) && !family) {
        TextOut(x, y, utf8ToWindows1252(utf8));
        return;
    }
    BeginText();
    MoveTextPoint(x, y);
    ShowTextUtf8(utf8);
    EndText();
}

void TPdfCanvas::ShowTextUtf8(const std::string& typed)
{
    ShowDrawnUtf8(drawnLine(typed));
}

std::vector<TPdfCanvas::TDrawnPiece> TPdfCanvas::drawnPieces(const std::vector<TLineRun>& runs, bool rightToLeft) const
{
    std::vector<FriBidiChar> logical;
    std::vector<std::size_t> owner;
    for (std::size_t r = 0; r < runs.size(); ++r)
        for (const char32_t c : utf8ToUnicode(runs[r].utf8)) {
            logical.push_back(static_cast<FriBidiChar>(c));
            owner.push_back(r);
        }
    std::vector<TDrawnPiece> pieces;
    const auto add = [&](std::size_t run, const std::string& visual) {
        const std::string drawn = drawnCharacters(visual);
        if (drawn.empty()) return;
        pieces.push_back({run, drawn, runsWidth(runs[run].fontName, runs[run].size, drawn)});
    };
    const bool reordered = rightToLeft || std::any_of(logical.begin(), logical.end(), [](FriBidiChar c) {
                               return isRightToLeft(static_cast<char32_t>(c));
                           });
    std::vector<FriBidiChar> visual(logical.size());
    std::vector<FriBidiStrIndex> from(logical.size());
    FriBidiParType direction = rightToLeft ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (!reordered || logical.empty() ||
        !fribidi_log2vis(logical.data(), static_cast<FriBidiStrIndex>(logical.size()), &direction, visual.data(), nullptr,
                         from.data(), nullptr)) {
        for (std::size_t r = 0; r < runs.size(); ++r) add(r, runs[r].utf8);
        return pieces;
    }
    // Neighbours drawn from the same run go out as one piece.
    std::string text;
    std::size_t run = 0;
    for (std::size_t v = 0; v < visual.size(); ++v) {
        const std::size_t at = static_cast<std::size_t>(from[v]);
        const std::size_t of = at < owner.size() ? owner[at] : run;
        if (v > 0 && of != run) {
            add(run, text);
            text.clear();
        }
        run = of;
        appendUtf8(text, static_cast<char32_t>(visual[v]));
    }
    if (!text.empty()) add(run, text);
    return pieces;
}

// A letter is drawn in the font name's own family where the system has a
// face for it that has the letter; else as for "Arial": in the standard font
// what Windows-1252 has, the rest in a unicode face.
std::string TPdfCanvas::faceOfLetter(const std::string& fontName, std::string_view letter, bool unicode) const
{
    std::string face = doc_.familyFace(fontName, letter);
    if (!face.empty() || !unicode) return face;
    return letterFace(letter, [&](std::string_view c) { return doc_.faceFor(fontName, c); });
}

void TPdfCanvas::ShowDrawnUtf8(const std::string& utf8)
{
    const bool unicode = needsUnicode(utf8) && doc_.unicodeFont(fontName_) != nullptr;
    const auto faceOf = [&](std::string_view letter) { return faceOfLetter(fontName_, letter, unicode); };
    for (const TTextRun& run : textRuns(utf8, faceOf)) {
        if (run.face.empty()) {
            ShowText(run.bytes);
            continue;
        }
        auto* p = static_cast<HPDF_Page>(page());
        HPDF_Page_SetFontAndSize(p, static_cast<HPDF_Font>(doc_.faceFont(run.face)), real(fontSize_));
        doc_.check("font");
        const TPdfDoc::TSynthesis synthesis = doc_.synthesisOf(fontName_, run.face);
        startSynthesis(synthesis);
        if (TPdfDoc::singleByteFace(run.face)) ShowText(run.bytes);
        else showInFace(run.face, run.bytes);
        endSynthesis(synthesis);
        HPDF_Page_SetFontAndSize(p, static_cast<HPDF_Font>(doc_.font(fontName_)), real(fontSize_));
        doc_.check("font");
    }
}

// The pen's place on the page: libharu counts the text shown since the
// line's start unnarrowed by the horizontal scaling.
namespace {

void setTextMatrixAtPen(HPDF_Page p, double slant)
{
    const HPDF_TransMatrix line = HPDF_Page_GetTextMatrix(p);
    const HPDF_Point pen = HPDF_Page_GetCurrentTextPos(p);
    const double narrowed = HPDF_Page_GetHorizontalScalling(p) / 100.0;
    HPDF_Page_SetTextMatrix(p, 1, 0, real(slant), 1, real(line.x + (pen.x - line.x) * narrowed), line.y);
}

} // namespace

// A PDF slants a face by its text matrix, sheared from the pen along the
// baseline as FreeType shears the toolkit's glyphs, and thickens it by
// stroking its letters' outlines in their own colour after filling them,
// the stroke as wide as FreeType widens each stroke. The advances stay the
// face's, as the line was measured.
void TPdfCanvas::startSynthesis(const TPdfDoc::TSynthesis& synthesis)
{
    auto* p = static_cast<HPDF_Page>(page());
    if (synthesis.slant) setTextMatrixAtPen(p, TPdfDoc::slantPerUnit);
    if (synthesis.thicken) {
        const HPDF_RGBColor stroke = HPDF_Page_GetRGBStroke(p);
        strokeBefore_ = {stroke.r, stroke.g, stroke.b};
        lineWidthBefore_ = HPDF_Page_GetLineWidth(p);
        const HPDF_RGBColor fill = HPDF_Page_GetRGBFill(p);
        HPDF_Page_SetRGBStroke(p, fill.r, fill.g, fill.b);
        HPDF_Page_SetLineWidth(p, real(fontSize_ * TPdfDoc::thickeningPerSize));
        HPDF_Page_SetTextRenderingMode(p, HPDF_FILL_THEN_STROKE);
    }
    doc_.check("synthesised style");
}

void TPdfCanvas::endSynthesis(const TPdfDoc::TSynthesis& synthesis)
{
    auto* p = static_cast<HPDF_Page>(page());
    if (synthesis.slant) setTextMatrixAtPen(p, 0);
    if (synthesis.thicken) {
        HPDF_Page_SetTextRenderingMode(p, HPDF_FILL);
        HPDF_Page_SetLineWidth(p, lineWidthBefore_);
        HPDF_Page_SetRGBStroke(p, strokeBefore_.r, strokeBefore_.g, strokeBefore_.b);
    }
    doc_.check("synthesised style");
}

// A letter with marks is shown a glyph at a time: the letter whole, then
// each mark at its place (TPdfDoc::markPlaces), the pen moved there and
// the mark raised by the text rise, and the pen moved back to where the
// letter and its marks end, so the line keeps the width it was measured
// with and a reader still finds the word whole, the marks on their letters. A move
// counts from where the text's line started; libharu knows how far its
// text has gone from there, though not narrowed by the horizontal
// scaling. libharu writes no text of no width, so a mark that stays at
// the letter's end is given a spacing too small to see.
void TPdfCanvas::showInFace(const std::string& face, const std::string& utf8)
{
    auto* p = static_cast<HPDF_Page>(page());
    std::string plain;
    const auto show = [&](const std::string& text) {
        if (text.empty()) return;
        HPDF_Page_ShowText(p, text.c_str());
        doc_.check("text");
    };
    const double unit = fontSize_ / 1000.0;
    forEachLetter(utf8, [&](std::string_view letter) {
        const std::size_t baseLength = characterLength(letter, 0);
        if (baseLength == letter.size()) {
            plain += letter;
            return;
        }
        const std::vector<TPdfDoc::TMarkPlace>& places = doc_.markPlaces(face, letter);
        std::vector<std::string_view> marks;
        forEachCharacter(letter.substr(baseLength), [&](std::string_view mark) { marks.push_back(mark); });
        const HPDF_TransMatrix line = HPDF_Page_GetTextMatrix(p);
        const bool upright = std::abs(line.a - 1) < 1e-6 && std::abs(line.b) < 1e-6 && std::abs(line.c) < 1e-6 &&
                             std::abs(line.d - 1) < 1e-6;
        if (places.size() != marks.size() || !upright) {
            plain += letter;
            return;
        }
        const double letterAdvance = doc_.widthIn(face, letter.substr(0, baseLength)) * unit;
        plain += letter.substr(0, baseLength);
        show(plain);
        plain.clear();
        const double narrowed = HPDF_Page_GetHorizontalScalling(p) / 100.0;
        // Along the line from where it started: the letter's end, where a
        // move counts from, and where the pen is to be left.
        const double letterEnd = (HPDF_Page_GetCurrentTextPos(p).x - line.x) * narrowed;
        double from = 0;
        double end = letterEnd;
        for (std::size_t i = 0; i < marks.size(); ++i) {
            const double place = letterEnd + places[i].shift * unit * narrowed;
            HPDF_Page_MoveTextPos(p, real(place - from), 0);
            HPDF_Page_SetTextRise(p, real(places[i].rise * unit));
            // A reader (poppler) takes a mark for its letter's when the
            // middle of the mark's advance falls near the letter's middle,
            // else for a letter of its own that parts the word: the mark's
            // spacing gives it that advance.
            const double advance = doc_.widthIn(face, marks[i]) * unit;
            double spacing = std::clamp(-letterAdvance - 2 * places[i].shift * unit - advance,
                                        static_cast<double>(HPDF_MIN_CHARSPACE), static_cast<double>(HPDF_MAX_CHARSPACE));
            if (std::abs(advance + spacing) < 0.0005) spacing = 0.001 - advance;
            HPDF_Page_SetCharSpace(p, real(spacing));
            doc_.check("mark");
            from = place;
            show(std::string(marks[i]));
            end += advance * narrowed;
        }
        HPDF_Page_MoveTextPos(p, real(end - from), 0);
        HPDF_Page_SetCharSpace(p, 0);
        HPDF_Page_SetTextRise(p, 0);
        doc_.check("mark");
    });
    show(plain);
}

double TPdfCanvas::runsWidth(const std::string& fontName, double size, const std::string& drawn) const
{
    // The unicode faces are taken into the document only when a text needs them.
    const bool unicode = needsUnicode(drawn) && doc_.unicodeFont(fontName) != nullptr;
    const auto faceOf = [&](std::string_view letter) { return faceOfLetter(fontName, letter, unicode); };
    double width = 0;
    for (const TTextRun& run : textRuns(drawn, faceOf)) {
        if (run.face.empty()) {
            width += TextWidth(fontName, size, run.bytes);
            continue;
        }
        long units = 0;
        if (TPdfDoc::singleByteFace(run.face)) {
            for (const char c : run.bytes) units += doc_.widthIn(run.face, windows1252ToUtf8(std::string(1, c)));
        } else {
            forEachCharacter(run.bytes, [&](std::string_view c) { units += doc_.widthIn(run.face, c); });
        }
        width += static_cast<double>(units) * size / 1000.0;
    }
    return width;
}

double TPdfCanvas::TextWidthUtf8(const std::string& fontName, double size, const std::string& typed) const
{
    // Arabic letters are measured in the joined forms they are drawn in.
    return runsWidth(fontName, size, drawnLine(typed));
}

int TPdfCanvas::MeasureTextUtf8(const std::string& fontName, double size, const std::string& utf8, double width) const
{
    int count = 0;
    double used = 0;
    bool full = false;
    forEachLetter(utf8, [&](std::string_view letter) {
        if (full) return;
        used += runsWidth(fontName, size, drawnCharacters(std::string(letter)));
        if (used > width) {
            full = true;
            return;
        }
        count += static_cast<int>(letter.size());
    });
    return count;
}

std::map<char32_t, std::u32string> pdfJoinedForms()
{
    // Each letter is joined as a line draws it, alone, at a word's start,
    // inside it and at its end (the tatweel joins on either side), and lam
    // with each letter after it, for the glyphs that stand for two.
    constexpr char32_t tatweel = 0x0640;
    constexpr char32_t lam = 0x0644;
    std::map<char32_t, std::u32string> letters;
    const auto join = [&](const std::u32string& typed, bool before, bool after, const std::u32string& read) {
        std::u32string line;
        if (before) line += tatweel;
        line += typed;
        if (after) line += tatweel;
        std::string utf8;
        for (const char32_t c : line) appendUtf8(utf8, c);
        std::u32string drawn;
        for (const char32_t c : utf8ToUnicode(drawnLine(utf8)))
            if (c != tatweel) drawn += c;
        if (drawn.size() == 1 && drawn != typed && !letters.count(drawn[0])) letters[drawn[0]] = read;
    };
    for (char32_t letter = 0x0621; letter <= 0x06FF; ++letter) {
        if (letter == tatweel) continue;
        for (const bool before : {false, true})
            for (const bool after : {false, true}) join(std::u32string(1, letter), before, after, std::u32string(1, letter));
    }
    // Readers put a right-to-left word back in the order typed by reading
    // what the page draws from the right, the letters of such a glyph too:
    // they are given in the order drawn, the alef at the left of the lam.
    for (char32_t letter = 0x0621; letter <= 0x06FF; ++letter)
        for (const bool before : {false, true}) join(std::u32string{lam, letter}, before, false, std::u32string{letter, lam});
    return letters;
}

double pdfTextWidth(const std::string& fontName, double size, const std::string& utf8)
{
    // One document, never saved, holds the faces for measuring; the layout
    // of reports runs on more than one thread.
    static std::mutex guard;
    static std::unique_ptr<TPdfDoc> measuring;
    const std::lock_guard<std::mutex> lock(guard);
    try {
        if (!measuring) {
            auto doc = std::make_unique<TPdfDoc>();
            doc->NewDoc();
            measuring = std::move(doc);
        }
        return measuring->Canvas().TextWidthUtf8(fontName, size, utf8);
    } catch (const EPdfError&) {
        return 0;
    }
}
