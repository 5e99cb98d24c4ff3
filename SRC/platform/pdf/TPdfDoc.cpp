#include "platform/pdf/TPdfDoc.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include <hpdf.h>
#include <hpdf_doc.h>
#include <hpdf_font.h>
#include <hpdf_fontdef.h>
#include <hpdf_objects.h>
#include <hpdf_streams.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include "platform/base/DiskFull.h"
#include "platform/base/FontFamily.h"
#include "platform/base/Windows1252.h"
#include "platform/files/AtomicFile.h"
#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfCanvas.h"

namespace {

// A font name is a family and a style: "Arial", "Arial-Bold",
// "Liberation Serif-Italic", "Nimbus Sans Narrow-BoldItalic". A family named
// with the toolkit's foundry mark ("C059 [UKWN]-Bold") is the family it names.
struct TFontName {
    std::string family;
    bool bold = false;
    bool italic = false;
};

TFontName fontNameParts(const std::string& name)
{
    const auto endsWith = [&](std::string_view suffix) {
        return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    for (const auto& [suffix, bold, italic] :
         {std::tuple<std::string_view, bool, bool>{"-BoldItalic", true, true}, {"-Bold", true, false}, {"-Italic", false, true}})
        if (endsWith(suffix)) return {plainFamilyName(name.substr(0, name.size() - suffix.size())), bold, italic};
    return {plainFamilyName(name), false, false};
}

const char* standardFontOf(const std::string& name)
{
    const TFontName parts = fontNameParts(name);
    if (parts.bold && parts.italic) return "Helvetica-BoldOblique";
    if (parts.bold) return "Helvetica-Bold";
    if (parts.italic) return "Helvetica-Oblique";
    return "Helvetica";
}

struct TCharSetRelease {
    void operator()(FcCharSet* characters) const { FcCharSetDestroy(characters); }
};

// The face for a font name's style: DejaVu Sans where the system has it,
// else the face fontconfig puts in its place; with the characters it has.
struct TMainFace {
    std::string face;
    std::unique_ptr<FcCharSet, TCharSetRelease> characters;
};

// What a face's own tables say of its style, as FreeType reads them for
// the toolkit.
struct TFaceStyle {
    bool read = false;
    bool italic = false;
    bool bold = false;
    bool fixedWidth = false;
    int weightClass = -1;  // none where the face has no OS/2 table
};

// The system's fonts through fontconfig, loaded once and given back at exit,
// what was taken from them first: a configuration never destroyed keeps
// blocks only fontconfig itself can find, which the leak checker reports.
// A face is named by its file and, for a collection, the index of the face
// in it ("file#index").
struct TFontSystem {
    FcConfig* const config = FcInitLoadConfigAndFonts();
    std::mutex guard;
    std::map<std::string, TMainFace> mainFaces;
    std::map<std::string, TMainFace> familyFaces;
    std::map<std::string, TFaceStyle> faceStyles;
    FT_Library freetype = nullptr;

    TFontSystem() = default;
    TFontSystem(const TFontSystem&) = delete;
    TFontSystem& operator=(const TFontSystem&) = delete;
    ~TFontSystem()
    {
        mainFaces.clear();
        familyFaces.clear();
        if (freetype) FT_Done_FreeType(freetype);
        if (config) FcConfigDestroy(config);
    }
};

TFontSystem& fontSystem()
{
    static TFontSystem system;
    return system;
}

FcConfig* fontConfig()
{
    return fontSystem().config;
}

bool isType1(const std::string& face) { return face.compare(0, 6, "type1:") == 0; }

bool isBold(const std::string& name) { return fontNameParts(name).bold; }
bool isItalic(const std::string& name) { return fontNameParts(name).italic; }

// DejaVu Sans in the style of the font name, and a character it must have
// (0 for none).
FcPattern* wantedFace(const std::string& name, char32_t character)
{
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("DejaVu Sans"));
    FcPatternAddInteger(pattern, FC_WEIGHT, isBold(name) ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pattern, FC_SLANT, isItalic(name) ? FC_SLANT_OBLIQUE : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (character != 0) {
        FcCharSet* characters = FcCharSetCreate();
        FcCharSetAddChar(characters, character);
        FcPatternAddCharSet(pattern, FC_CHARSET, characters);
        FcCharSetDestroy(characters);
    }
    FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    return pattern;
}

// The face a font pattern names, when the PDF writer can embed it: a
// TrueType outline font (libharu embeds no CFF outlines, no colour bitmaps).
std::string embeddableFace(FcPattern* font)
{
    FcChar8* file = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) return {};
    FcChar8* format = nullptr;
    if (FcPatternGetString(font, FC_FONTFORMAT, 0, &format) == FcResultMatch && format &&
        std::string_view(reinterpret_cast<const char*>(format)) != "TrueType")
        return {};
    FcBool colour = FcFalse;
    if (FcPatternGetBool(font, FC_COLOR, 0, &colour) == FcResultMatch && colour) return {};
    int index = 0;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    return std::string(reinterpret_cast<const char*>(file)) + '#' + std::to_string(index);
}

bool faceHas(FcPattern* font, char32_t character)
{
    FcCharSet* characters = nullptr;
    return FcPatternGetCharSet(font, FC_CHARSET, 0, &characters) == FcResultMatch && characters &&
           FcCharSetHasChar(characters, character);
}

// The face for the font name's style: DejaVu Sans where the system has it,
// else the face fontconfig puts in its place; with the characters it has.
const TMainFace& mainFaceOf(const std::string& name)
{
    TFontSystem& system = fontSystem();
    std::map<std::string, TMainFace>& faces = system.mainFaces;
    const std::lock_guard<std::mutex> lock(system.guard);
    const auto found = faces.find(name);
    if (found != faces.end()) return found->second;
    TMainFace main;
    FcPattern* pattern = wantedFace(name, 0);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(fontConfig(), pattern, &result)) {
        main.face = embeddableFace(match);
        FcCharSet* characters = nullptr;
        if (!main.face.empty() && FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch && characters)
            main.characters.reset(FcCharSetCopy(characters));
        FcPatternDestroy(match);
    }
    FcPatternDestroy(pattern);
    return faces[name] = std::move(main);
}

// A face of the system that has the character, nearest to the style asked
// for; empty when none has it.
std::string faceWith(const std::string& name, char32_t character)
{
    // Sorting the system's fonts takes a while: once per character a run.
    static std::mutex guard;
    static std::map<std::pair<std::string, char32_t>, std::string> found;
    const std::lock_guard<std::mutex> lock(guard);
    const auto known = found.find({name, character});
    if (known != found.end()) return known->second;
    FcPattern* pattern = wantedFace(name, character);
    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(fontConfig(), pattern, FcFalse, nullptr, &result);
    std::string face;
    for (int i = 0; fonts && i < fonts->nfont && face.empty(); ++i) {
        if (!faceHas(fonts->fonts[i], character)) continue;
        if (FcPattern* font = FcFontRenderPrepare(fontConfig(), pattern, fonts->fonts[i])) {
            face = embeddableFace(font);
            FcPatternDestroy(font);
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    return found[{name, character}] = face;
}

bool hasFamily(FcPattern* font, const std::string& family)
{
    FcChar8* name = nullptr;
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (name && FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family.c_str())) == 0) return true;
    return false;
}

// Whether a Type 1 face's metrics name its letters by the standard names a
// page's Windows-1252 bytes reach. A symbol face ("Standard Symbols PS",
// put in the place of "Symbol") keeps its own codes: through Windows-1252
// every byte would find no glyph and the text would print blank. False
// where the metrics cannot be read: the face cannot be embedded then.
bool lettersByStandardNames(const std::string& metrics)
{
    std::FILE* file = std::fopen(metrics.c_str(), "rb");
    if (!file) return false;
    bool standard = true;
    char line[256];
    while (std::fgets(line, sizeof line, file)) {
        const std::string_view text(line);
        if (text.compare(0, 16, "StartCharMetrics") == 0) break;
        if (text.compare(0, 14, "EncodingScheme") == 0) {
            standard = text.find("FontSpecific") == std::string_view::npos;
            break;
        }
    }
    std::fclose(file);
    return standard;
}

// The Type 1 twin of a CFF face (the URW families are installed in both
// formats, from the same outlines): libharu embeds no CFF outlines, but a
// Type 1 font with its metrics (".afm" beside it). libharu copies the font
// file into the PDF as it is, and a PDF's Type 1 font is the plain file:
// cleartext, binary part, zeros. A ".pfb" starts each of these with a
// segment header of its own, which would end up inside the embedded font,
// so only the plain file serves. The face is named "type1:" and the file.
std::string type1Twin(FcPattern* font, const std::string& family)
{
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("Type 1"));
    FcObjectSet* wanted = FcObjectSetBuild(FC_FILE, FC_WEIGHT, FC_SLANT, nullptr);
    FcFontSet* fonts = FcFontList(fontConfig(), pattern, wanted);
    std::string face;
    int best = 0;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* file = nullptr;
        int w = FC_WEIGHT_REGULAR;
        int s = FC_SLANT_ROMAN;
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        FcPatternGetInteger(fonts->fonts[i], FC_WEIGHT, 0, &w);
        FcPatternGetInteger(fonts->fonts[i], FC_SLANT, 0, &s);
        const std::string path = reinterpret_cast<const char*>(file);
        const auto dot = path.rfind('.');
        if (dot == std::string::npos || path.compare(dot, std::string::npos, ".pfb") == 0) continue;
        if (!lettersByStandardNames(path.substr(0, dot) + ".afm")) continue;
        const int distance = std::abs(w - weight) + std::abs(s - slant);
        if (face.empty() || distance < best) {
            face = "type1:" + path;
            best = distance;
        }
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(wanted);
    FcPatternDestroy(pattern);
    return face;
}

// The family a matched face is listed under: the one asked for where the
// face has it among its names, else its first.
std::string familyOf(FcPattern* font, const std::string& asked)
{
    if (hasFamily(font, asked)) return asked;
    FcChar8* name = nullptr;
    if (FcPatternGetString(font, FC_FAMILY, 0, &name) == FcResultMatch && name) return reinterpret_cast<const char*>(name);
    return asked;
}

// The face the screen draws a font name in: the system's face of the
// family, or, for a family the system lacks, the face fontconfig puts in
// its place, as the toolkit draws it there ("Times New Roman" in
// Liberation Serif, "Courier New" in Liberation Mono, an unknown family in
// DejaVu Sans); a TrueType face, or the Type 1 twin of a CFF one; with the
// characters it has. None for "Arial", which pages draw in Helvetica: the
// standard font has Arial's letter widths, and a page that draws only it
// embeds no face.
const TMainFace& familyFaceOf(const std::string& name)
{
    TFontSystem& system = fontSystem();
    std::map<std::string, TMainFace>& faces = system.familyFaces;
    const std::lock_guard<std::mutex> lock(system.guard);
    const auto found = faces.find(name);
    if (found != faces.end()) return found->second;
    TMainFace family;
    const TFontName parts = fontNameParts(name);
    if (!parts.family.empty() && FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(parts.family.c_str()),
                                                    reinterpret_cast<const FcChar8*>("Arial")) != 0) {
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(parts.family.c_str()));
        FcPatternAddInteger(pattern, FC_WEIGHT, parts.bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
        FcPatternAddInteger(pattern, FC_SLANT, parts.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
        FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
        FcConfigSubstitute(fontConfig(), pattern, FcMatchPattern);
        FcDefaultSubstitute(pattern);
        FcResult result = FcResultNoMatch;
        if (FcPattern* match = FcFontMatch(fontConfig(), pattern, &result)) {
            FcChar8* format = nullptr;
            FcPatternGetString(match, FC_FONTFORMAT, 0, &format);
            const std::string_view kind = format ? reinterpret_cast<const char*>(format) : "";
            family.face = kind == "CFF" || kind == "Type 1" ? type1Twin(match, familyOf(match, parts.family))
                                                            : embeddableFace(match);
            FcCharSet* characters = nullptr;
            if (!family.face.empty() && FcPatternGetCharSet(match, FC_CHARSET, 0, &characters) == FcResultMatch &&
                characters)
                family.characters.reset(FcCharSetCopy(characters));
            FcPatternDestroy(match);
        }
        FcPatternDestroy(pattern);
    }
    return faces[name] = std::move(family);
}

// The style a face has of its own; unread where FreeType cannot open it.
// A Type 1 face has no OS/2 table: the toolkit, which draws some families
// from their Type 1 faces ("URW Bookman") and others from their CFF ones
// ("URW Gothic"), thickens the former never; the PDF, which draws both
// from the Type 1 faces, leaves both as the faces draw them.
TFaceStyle faceStyleOf(const std::string& face)
{
    TFontSystem& system = fontSystem();
    const std::lock_guard<std::mutex> lock(system.guard);
    const auto found = system.faceStyles.find(face);
    if (found != system.faceStyles.end()) return found->second;
    TFaceStyle style;
    std::string file = isType1(face) ? face.substr(6) + "#0" : face;
    long index = 0;
    const auto hash = file.rfind('#');
    if (hash != std::string::npos) {
        index = std::strtol(file.c_str() + hash + 1, nullptr, 10);
        file.resize(hash);
    }
    if (!system.freetype && FT_Init_FreeType(&system.freetype) != 0) system.freetype = nullptr;
    FT_Face opened = nullptr;
    if (system.freetype && FT_New_Face(system.freetype, file.c_str(), index, &opened) == 0) {
        style.read = true;
        style.italic = (opened->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
        style.bold = (opened->style_flags & FT_STYLE_FLAG_BOLD) != 0;
        style.fixedWidth = FT_IS_FIXED_WIDTH(opened);
        if (const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(opened, FT_SFNT_OS2)))
            style.weightClass = os2->usWeightClass;
        FT_Done_Face(opened);
    }
    return system.faceStyles[face] = style;
}

std::string hex(unsigned long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%04lX", value);
    return text;
}

} // namespace

// Called by libharu from inside its C code: it must only record.
void TPdfDoc::onError(unsigned long error, unsigned long detail, void* self)
{
    auto* doc = static_cast<TPdfDoc*>(self);
    if (!doc->failed_) {
        doc->error_ = error;
        doc->detail_ = detail;
    }
    doc->failed_ = true;
}

TPdfDoc::TPdfDoc()
{
    doc_ = HPDF_New(&TPdfDoc::onError, this);
    if (!doc_) throw EPdfError("PDF document could not be created");
    canvas_ = std::make_unique<TPdfCanvas>(*this);
}

TPdfDoc::~TPdfDoc()
{
    HPDF_Free(static_cast<HPDF_Doc>(doc_));
}

void TPdfDoc::check(const char* step)
{
    if (!failed_) return;
    const unsigned long error = error_;
    const unsigned long detail = detail_;
    failed_ = false;
    error_ = detail_ = 0;
    HPDF_ResetError(static_cast<HPDF_Doc>(doc_));
    throw EPdfError(std::string("PDF ") + step + " failed (libharu error " + hex(error) + ", detail " +
                    std::to_string(detail) + ")");
}

void TPdfDoc::NewDoc()
{
    auto* doc = static_cast<HPDF_Doc>(doc_);
    HPDF_NewDoc(doc);
    check("new document");
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    check("compression");
    canvas_->setPage(nullptr);
    pageCount_ = 0;
    images_.clear();
    xobjects_.clear();
    fonts_.clear();
    widths_.clear();
    utfEncodings_ = false;
    unicodeFonts_.clear();
    unicodeWidths_.clear();
    characterFaces_.clear();
    familyLetters_.clear();
    markPlaces_.clear();
}

namespace {

bool inWinAnsi(const std::string& utf8)
{
    for (const char32_t c : utf8ToUnicode(utf8))
        if (c == 0xFFFD || unicodeToWindows1252(c) < 0) return false;
    return true;
}

// A PDF text string in Unicode: UTF-16BE behind its byte order mark.
std::vector<HPDF_BYTE> utf16WithMark(const std::string& utf8)
{
    std::vector<HPDF_BYTE> bytes{0xFE, 0xFF};
    auto unit = [&](unsigned value) {
        bytes.push_back(static_cast<HPDF_BYTE>(value >> 8));
        bytes.push_back(static_cast<HPDF_BYTE>(value & 0xFF));
    };
    for (const char32_t c : utf8ToUnicode(utf8)) {
        if (c < 0x10000) {
            unit(static_cast<unsigned>(c));
        } else {
            const unsigned v = static_cast<unsigned>(c) - 0x10000;
            unit(0xD800 + (v >> 10));
            unit(0xDC00 + (v & 0x3FF));
        }
    }
    return bytes;
}

} // namespace

void TPdfDoc::setInfo(const TPdfInfo& info)
{
    auto* doc = static_cast<HPDF_Doc>(doc_);
    auto set = [&](HPDF_InfoType type, const char* key, const std::string& value) {
        if (value.empty()) return;
        HPDF_SetInfoAttr(doc, type, utf8ToWindows1252(value).c_str());
        check("document information");
        if (inWinAnsi(value)) return;
        // Outside WinAnsi the entry is written again as Unicode, so a viewer
        // shows "中" rather than "?".
        std::vector<HPDF_BYTE> bytes = utf16WithMark(value);
        HPDF_Binary text = HPDF_Binary_New(doc->mmgr, bytes.data(), static_cast<HPDF_UINT>(bytes.size()));
        check("document information");
        if (!text || !doc->info || HPDF_Dict_Add(doc->info, key, text) != HPDF_OK) {
            check("document information");
            throw EPdfError("PDF document information failed");
        }
    };
    set(HPDF_INFO_TITLE, "Title", info.title);
    set(HPDF_INFO_AUTHOR, "Author", info.author);
    set(HPDF_INFO_CREATOR, "Creator", info.creator);
}

void TPdfDoc::AddPage()
{
    HPDF_Page page = HPDF_AddPage(static_cast<HPDF_Doc>(doc_));
    check("new page");
    canvas_->setPage(page);
    ++pageCount_;
}

TPdfCanvas& TPdfDoc::Canvas()
{
    return *canvas_;
}

void* TPdfDoc::font(const std::string& name)
{
    const std::string standard = standardFontOf(name);
    const auto found = fonts_.find(standard);
    if (found != fonts_.end()) return found->second;
    HPDF_Font font = HPDF_GetFont(static_cast<HPDF_Doc>(doc_), standard.c_str(), "WinAnsiEncoding");
    check("font");
    fonts_[standard] = font;
    return font;
}

const std::array<int, 256>& TPdfDoc::glyphWidths(const std::string& fontName)
{
    const std::string standard = standardFontOf(fontName);
    const auto found = widths_.find(standard);
    if (found != widths_.end()) return found->second;
    auto* handle = static_cast<HPDF_Font>(font(fontName));
    std::array<int, 256> widths{};
    for (int byte = 1; byte < 256; ++byte) {
        const auto b = static_cast<HPDF_BYTE>(byte);
        widths[static_cast<std::size_t>(byte)] = static_cast<int>(HPDF_Font_TextWidth(handle, &b, 1).width);
    }
    check("text width");
    return widths_[standard] = widths;
}

void* TPdfDoc::unicodeFont(const std::string& name)
{
    const std::string& face = mainFaceOf(name).face;
    return face.empty() ? nullptr : faceFont(face);
}

std::string TPdfDoc::faceFor(const std::string& name, std::string_view character)
{
    const std::string key = name + '\n' + std::string(character);
    const auto found = characterFaces_.find(key);
    if (found != characterFaces_.end()) return found->second;
    const TMainFace& main = mainFaceOf(name);
    std::string face = main.face;
    const std::u32string decoded = utf8ToUnicode(character);
    const bool shown = decoded.size() == 1 && main.characters && FcCharSetHasChar(main.characters.get(), decoded[0]);
    // libharu maps characters of the basic plane only; past it the main
    // face prints its empty box, as before.
    if (!shown && decoded.size() == 1 && decoded[0] <= 0xFFFF) {
        const std::string other = faceWith(name, decoded[0]);
        if (!other.empty() && faceFont(other)) face = other;
    }
    return characterFaces_[key] = face;
}

std::string TPdfDoc::familyFace(const std::string& name, std::string_view letter)
{
    std::string key = name;
    key += '\n';
    key += letter;
    const auto found = familyLetters_.find(key);
    if (found != familyLetters_.end()) return found->second;
    const TMainFace& family = familyFaceOf(name);
    std::string face = family.face;
    // A letter goes whole to one face, its marks with it.
    for (const char32_t c : utf8ToUnicode(letter)) {
        if (face.empty()) break;
        const bool has = family.characters && FcCharSetHasChar(family.characters.get(), c);
        if (!has || c > 0xFFFF || (isType1(face) && unicodeToWindows1252(c) < 0)) face.clear();
    }
    if (!face.empty() && !faceFont(face)) face.clear();
    return familyLetters_[key] = face;
}

// The toolkit's own rule: an upright face drawn for italic text is
// slanted; a face neither marked bold nor as heavy as bold, drawn for bold
// text, is thickened, unless its letters all have one width (a thickened
// letter would crowd its neighbours) or it has no OS/2 table to say its
// weight. Only the face the family is drawn in: a letter the family lacks
// is drawn by the preview in a face that has it in the style asked, or
// upright where none has (see platform/qt/UprightLetters.h), as the PDF's
// other faces draw it.
TPdfDoc::TSynthesis TPdfDoc::synthesisOf(const std::string& fontName, const std::string& face)
{
    // Every run asks, and most are upright and regular: their name's ending
    // settles it before the family's name is made.
    const auto endsWith = [&](std::string_view suffix) {
        return fontName.size() > suffix.size() &&
               fontName.compare(fontName.size() - suffix.size(), suffix.size(), suffix) == 0;
    };
    if (face.empty() || !(endsWith("-Bold") || endsWith("-Italic") || endsWith("-BoldItalic"))) return {};
    const TFontName parts = fontNameParts(fontName);
    if (face != familyFaceOf(fontName).face) return {};
    const TFaceStyle style = faceStyleOf(face);
    if (!style.read) return {};
    TSynthesis synthesis;
    synthesis.slant = parts.italic && !style.italic;
    synthesis.thicken = parts.bold && !style.bold && !style.fixedWidth && style.weightClass >= 0 && style.weightClass < 700;
    return synthesis;
}

bool TPdfDoc::singleByteFace(const std::string& face)
{
    return isType1(face);
}

void* TPdfDoc::faceFont(const std::string& face)
{
    const auto found = unicodeFonts_.find(face);
    if (found != unicodeFonts_.end()) return found->second;
    auto* doc = static_cast<HPDF_Doc>(doc_);
    if (isType1(face)) {
        const std::string file = face.substr(6);
        const std::string metrics = file.substr(0, file.rfind('.')) + ".afm";
        HPDF_Font font = nullptr;
        try {
            const char* loaded = HPDF_LoadType1FontFromFile(doc, metrics.c_str(), file.c_str());
            check("embedded font");
            if (loaded) {
                font = HPDF_GetFont(doc, loaded, "WinAnsiEncoding");
                check("embedded font");
            }
        } catch (const EPdfError&) {
            // A face libharu cannot read is passed over: the letters stay
            // in the standard font.
            font = nullptr;
        }
        return unicodeFonts_[face] = font;
    }
    if (!utfEncodings_) {
        HPDF_UseUTFEncodings(doc);
        check("UTF-8 encoding");
        utfEncodings_ = true;
    }
    const auto hash = face.rfind('#');
    const std::string file = face.substr(0, hash);
    const int index = std::stoi(face.substr(hash + 1));
    HPDF_Font font = nullptr;
    try {
        const bool collection = file.size() > 4 && (file.compare(file.size() - 4, 4, ".ttc") == 0 ||
                                                    file.compare(file.size() - 4, 4, ".TTC") == 0);
        const char* loaded = collection ? HPDF_LoadTTFontFromFile2(doc, file.c_str(), static_cast<HPDF_UINT>(index), HPDF_TRUE)
                                        : HPDF_LoadTTFontFromFile(doc, file.c_str(), HPDF_TRUE);
        check("embedded font");
        if (loaded) {
            font = HPDF_GetFont(doc, loaded, "UTF-8");
            check("embedded font");
        }
    } catch (const EPdfError&) {
        // A face libharu cannot read is passed over: the character stays in
        // the main face.
        font = nullptr;
    }
    return unicodeFonts_[face] = font;
}

int TPdfDoc::widthIn(const std::string& face, std::string_view character)
{
    std::string key = face;
    key += '\n';
    key += character;
    const auto found = unicodeWidths_.find(key);
    if (found != unicodeWidths_.end()) return found->second;
    auto* handle = static_cast<HPDF_Font>(faceFont(face));
    if (!handle) return 0;
    const std::string bytes = isType1(face) ? utf8ToWindows1252(character) : std::string(character);
    const HPDF_TextWidth width = HPDF_Font_TextWidth(handle, reinterpret_cast<const HPDF_BYTE*>(bytes.data()),
                                                     static_cast<HPDF_UINT>(bytes.size()));
    check("text width");
    return unicodeWidths_[key] = static_cast<int>(width.width);
}

namespace {

// The bounds of a glyph's outline points in the face's units, where the
// points of a contour too short to enclose anything count for nothing:
// DejaVu gives each of its marks a lone point at the height of the small
// letters, which draws no ink but widens the box the glyph's header gives.
// A part of a composite glyph is moved by its offset and scaled; one
// placed by matching points, or turned, leaves the header's box.
struct TInk {
    bool found = false;
    double left = 0, bottom = 0, right = 0, top = 0;
    void add(double x, double y)
    {
        if (!found) {
            left = right = x;
            bottom = top = y;
            found = true;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
};

bool glyphInk(HPDF_TTFontDefAttr face, HPDF_UINT16 glyph, double dx, double dy, double sx, double sy, int depth, TInk& ink)
{
    const HPDF_UINT32 unit = face->header.index_to_loc_format == 0 ? 2 : 1;
    if (glyph >= face->num_glyphs || depth > 8) return false;
    const HPDF_UINT32 start = face->glyph_tbl.offsets[glyph] * unit;
    const HPDF_UINT32 end = face->glyph_tbl.offsets[glyph + 1] * unit;
    if (end <= start) return true;  // no outline: no ink
    if (end - start < 10) return false;
    std::vector<HPDF_BYTE> data(end - start);
    if (HPDF_Stream_Seek(face->stream, static_cast<HPDF_INT>(face->glyph_tbl.base_offset + start), HPDF_SEEK_SET) != HPDF_OK)
        return false;
    auto size = static_cast<HPDF_UINT>(data.size());
    if (HPDF_Stream_Read(face->stream, data.data(), &size) != HPDF_OK || size != data.size()) return false;
    const auto word = [&](std::size_t at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); };
    const auto signedWord = [&](std::size_t at) { return static_cast<int>(static_cast<std::int16_t>(word(at))); };
    const int contours = signedWord(0);
    if (contours < 0) {
        constexpr unsigned wordArguments = 0x1, offsets = 0x2, scale = 0x8, moreParts = 0x20, xyScale = 0x40, matrix = 0x80;
        for (std::size_t at = 10; at + 4 <= data.size();) {
            const unsigned flags = word(at);
            const auto part = static_cast<HPDF_UINT16>(word(at + 2));
            at += 4;
            if (!(flags & offsets) || (flags & matrix)) return false;
            double x = 0, y = 0;
            if (flags & wordArguments) {
                if (at + 4 > data.size()) return false;
                x = signedWord(at);
                y = signedWord(at + 2);
                at += 4;
            } else {
                if (at + 2 > data.size()) return false;
                x = static_cast<std::int8_t>(data[at]);
                y = static_cast<std::int8_t>(data[at + 1]);
                at += 2;
            }
            double px = 1, py = 1;
            if (flags & scale) {
                if (at + 2 > data.size()) return false;
                px = py = signedWord(at) / 16384.0;
                at += 2;
            } else if (flags & xyScale) {
                if (at + 4 > data.size()) return false;
                px = signedWord(at) / 16384.0;
                py = signedWord(at + 2) / 16384.0;
                at += 4;
            }
            if (!glyphInk(face, part, dx + sx * x, dy + sy * y, sx * px, sy * py, depth + 1, ink)) return false;
            if (!(flags & moreParts)) return true;
        }
        return false;
    }
    // A simple glyph: the contours' last points, the instructions, the
    // flags (one may stand for several points), then the x and the y of
    // each point as changes from the one before.
    std::size_t at = 10;
    std::vector<unsigned> ends;
    for (int c = 0; c < contours; ++c, at += 2) {
        if (at + 2 > data.size()) return false;
        ends.push_back(word(at));
    }
    if (ends.empty()) return true;
    if (at + 2 > data.size()) return false;
    at += 2 + word(at);
    const std::size_t points = ends.back() + 1;
    std::vector<HPDF_BYTE> flags;
    while (flags.size() < points) {
        if (at >= data.size()) return false;
        const HPDF_BYTE flag = data[at++];
        flags.push_back(flag);
        if (flag & 0x8) {
            if (at >= data.size()) return false;
            for (unsigned repeat = data[at++]; repeat > 0 && flags.size() < points; --repeat) flags.push_back(flag);
        }
    }
    const auto coordinates = [&](HPDF_BYTE shortBit, HPDF_BYTE sameBit, std::vector<int>& out) {
        int value = 0;
        for (const HPDF_BYTE flag : flags) {
            if (flag & shortBit) {
                if (at >= data.size()) return false;
                value += (flag & sameBit) ? data[at] : -static_cast<int>(data[at]);
                ++at;
            } else if (!(flag & sameBit)) {
                if (at + 2 > data.size()) return false;
                value += signedWord(at);
                at += 2;
            }
            out.push_back(value);
        }
        return true;
    };
    std::vector<int> xs;
    std::vector<int> ys;
    if (!coordinates(0x2, 0x10, xs) || !coordinates(0x4, 0x20, ys)) return false;
    std::size_t first = 0;
    for (const unsigned last : ends) {
        if (last < first || last >= points) return false;
        if (last - first >= 2)
            for (std::size_t i = first; i <= last; ++i) ink.add(dx + sx * xs[i], dy + sy * ys[i]);
        first = last + 1;
    }
    return true;
}

// A glyph's ink in thousandths of the size; false for a character the
// face lacks or one drawn with no outline.
bool inkOf(HPDF_FontDef def, char32_t c, HPDF_Box& box)
{
    auto* face = static_cast<HPDF_TTFontDefAttr>(def->attr);
    if (c > 0xFFFF || !face || !face->glyph_tbl.offsets || !face->stream || face->header.units_per_em == 0) return false;
    const HPDF_UINT16 glyph = HPDF_TTFontDef_GetGlyphid(def, static_cast<HPDF_UINT16>(c));
    if (glyph == 0 || glyph >= face->num_glyphs) return false;
    TInk ink;
    if (glyphInk(face, glyph, 0, 0, 1, 1, 0, ink)) {
        if (!ink.found) return false;
        const double scale = 1000.0 / face->header.units_per_em;
        box = HPDF_Box{static_cast<HPDF_REAL>(ink.left * scale), static_cast<HPDF_REAL>(ink.bottom * scale),
                       static_cast<HPDF_REAL>(ink.right * scale), static_cast<HPDF_REAL>(ink.top * scale)};
    } else {
        // An outline-less glyph has no data of its own: the box read for
        // it would be the next glyph's.
        if (face->glyph_tbl.offsets[glyph + 1] <= face->glyph_tbl.offsets[glyph]) return false;
        box = HPDF_TTFontDef_GetCharBBox(def, static_cast<HPDF_UINT16>(c));
    }
    return box.right > box.left && box.top > box.bottom;
}

// How far an italic face leans, across for each unit up: the face's
// angle, kept in its "post" table (libharu reads none for a TrueType face).
double slantOf(HPDF_FontDef def)
{
    auto* face = static_cast<HPDF_TTFontDefAttr>(def->attr);
    if (!face || !face->stream || !face->offset_tbl.table) return 0;
    for (HPDF_UINT16 i = 0; i < face->offset_tbl.num_tables; ++i) {
        const HPDF_TTFTable& table = face->offset_tbl.table[i];
        if (std::string_view(table.tag, 4) != "post" || table.length < 8) continue;
        HPDF_BYTE angle[4] = {};
        HPDF_UINT size = sizeof angle;
        if (HPDF_Stream_Seek(face->stream, static_cast<HPDF_INT>(table.offset + 4), HPDF_SEEK_SET) != HPDF_OK ||
            HPDF_Stream_Read(face->stream, angle, &size) != HPDF_OK || size != sizeof angle)
            return 0;
        // A 16.16 number of degrees, negative for a face leaning right.
        const auto fixed = static_cast<std::int32_t>(static_cast<std::uint32_t>(angle[0]) << 24 |
                                                     static_cast<std::uint32_t>(angle[1]) << 16 |
                                                     static_cast<std::uint32_t>(angle[2]) << 8 | angle[3]);
        const double degrees = fixed / 65536.0;
        return std::abs(degrees) < 45 ? std::tan(-degrees * 3.14159265358979 / 180.0) : 0;
    }
    return 0;
}

} // namespace

// The faces draw a combining mark where their own tables would move it
// from, and those differ from face to face: Liberation's acute stands at
// a capital's height, its tilde right of the pen, DejaVu's marks over a
// letter of middle width. A PDF has no such tables, so each mark is
// placed here from the glyphs' ink, the same way in every face: over the
// middle of its letter (centred along the slant of an italic where the
// face sets it off to a side), a mark above stacked
// over the letter and the marks before it, a mark below under a letter's
// descender, a mark through the letter only centred.
const std::vector<TPdfDoc::TMarkPlace>& TPdfDoc::markPlaces(const std::string& face, std::string_view letter)
{
    std::string key = face;
    key += '\n';
    key += letter;
    const auto found = markPlaces_.find(key);
    if (found != markPlaces_.end()) return found->second;
    std::vector<TMarkPlace>& places = markPlaces_[key];
    auto* handle = static_cast<HPDF_Font>(faceFont(face));
    const std::u32string letters = utf8ToUnicode(letter);
    // The marks of the alphabets with small and capital letters (Latin,
    // Greek, Cyrillic) are drawn for any letter; those of other scripts
    // sit where their letters need them.
    const auto cased = [](char32_t c) { return c < 0x0590 || (c >= 0x1E00 && c <= 0x1FFF); };
    if (!handle || letters.size() < 2 || !cased(letters[0])) return places;
    HPDF_FontDef def = static_cast<HPDF_FontAttr>(handle->attr)->fontdef;
    if (!def || def->type != HPDF_FONTDEF_TYPE_TRUETYPE) return places;
    HPDF_Box base{};
    if (!inkOf(def, letters[0], base)) return places;
    HPDF_Box x{};
    const double small = inkOf(def, U'x', x) ? x.top : 500.0;
    const double advance = HPDF_TTFontDef_GetCharWidth(def, static_cast<HPDF_UINT16>(letters[0]));
    const double slant = slantOf(def);
    const double middle = (base.left + base.right) / 2.0;
    const double height = (base.top + base.bottom) / 2.0;
    double above = base.top;
    double below = base.bottom;
    std::vector<TMarkPlace> placed;
    for (std::size_t i = 1; i < letters.size(); ++i) {
        HPDF_Box mark{};
        if (!inkOf(def, letters[i], mark)) return places;
        const double tall = mark.top - mark.bottom;
        TMarkPlace place;
        if (mark.bottom >= 0.75 * small) {
            // Over a small letter the faces leave a sixteenth of the size
            // ("é"), over a capital or a tall letter some three hundredths
            // (their "É"); a mark stays under the face's ascent, inside its
            // line, as far as that leaves it clear of the letter.
            constexpr double clear = 30.0;
            const double gap = above <= 1.1 * small ? 62.5 : clear;
            const double bottom = std::max(std::min(above + gap, def->ascent - tall), above + clear);
            place.rise = bottom - mark.bottom;
            above = bottom + tall;
        } else if (mark.top <= 0.25 * small) {
            // A cedilla or a dot below stays as the face draws it under a
            // letter on the baseline, but goes under a descender ("q").
            if (below < -40.0) place.rise = std::min(0.0, below - 30.0 - mark.top);
            below = std::min(below, mark.bottom + place.rise);
        }
        // The pen stands at the letter's end. A mark the face already sets
        // over the middle of its letter (DejaVu's, over most letters)
        // stays there: a reader takes a mark moved along the line for a
        // letter of its own, and may part the word after it.
        const double over = middle + slant * ((mark.top + mark.bottom) / 2.0 + place.rise - height);
        const double drawn = advance + (mark.left + mark.right) / 2.0;
        const double quarter = (base.right - base.left) / 4.0;
        if (drawn < base.left + quarter || drawn > base.right - quarter) place.shift = over - (mark.left + mark.right) / 2.0 - advance;
        placed.push_back(place);
    }
    places = std::move(placed);
    return places;
}

TPdfImage* TPdfDoc::createJpegImage(std::string_view jpegBytes)
{
    HPDF_Image image = HPDF_LoadJpegImageFromMem(static_cast<HPDF_Doc>(doc_),
                                                 reinterpret_cast<const HPDF_BYTE*>(jpegBytes.data()),
                                                 static_cast<HPDF_UINT>(jpegBytes.size()));
    check("JPEG image");
    // libharu refuses some damaged files without calling its error handler.
    if (!image) throw EPdfError("PDF JPEG image failed (not a readable JPEG file)");
    images_.push_back(std::unique_ptr<TPdfImage>(new TPdfImage(
        image, static_cast<int>(HPDF_Image_GetWidth(image)), static_cast<int>(HPDF_Image_GetHeight(image)))));
    return images_.back().get();
}

// Rows go through PNG's "Up" predictor before Flate: drawn charts and ECG
// paper repeat from one row to the next (grid lines, rulings), so most
// bytes become zeros. The callers compress many pictures at once on every
// core, so the default level's smaller file costs little time.
TPdfFlatePixels TPdfFlatePixels::compress(int width, int height, int channels, const std::uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3) || !pixels)
        throw EPdfError("PDF image has no pixels");
    TPdfFlatePixels out;
    out.width = width;
    out.height = height;
    out.channels = channels;
    const auto rowBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(channels);
    const auto rows = static_cast<std::size_t>(height);
    std::string predicted(rows * (rowBytes + 1), '\0');
    for (std::size_t y = 0; y < rows; ++y) {
        const std::uint8_t* now = pixels + y * rowBytes;
        char* row = predicted.data() + y * (rowBytes + 1);
        row[0] = 2; // "Up": each byte less the one above it (zero above the first row)
        for (std::size_t i = 0; i < rowBytes; ++i)
            row[i + 1] = static_cast<char>(y == 0 ? now[i] : now[i] - now[i - rowBytes]);
    }
    uLongf bound = compressBound(static_cast<uLong>(predicted.size()));
    out.deflated.resize(bound);
    if (compress2(reinterpret_cast<Bytef*>(out.deflated.data()), &bound,
                  reinterpret_cast<const Bytef*>(predicted.data()), static_cast<uLong>(predicted.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EPdfError("PDF image could not be compressed");
    out.deflated.resize(bound);
    return out;
}

TPdfImage* TPdfDoc::createRawImage(int width, int height, int channels, const std::uint8_t* pixels)
{
    return createFlateImage(TPdfFlatePixels::compress(width, height, channels, pixels));
}

namespace {

// libharu drops a /Filter entry from a stream it does not encode itself, so
// the entry is written by the dictionary's own write hook, which libharu
// calls after the other entries.
HPDF_STATUS writeFlateFilter(HPDF_Dict, HPDF_Stream stream)
{
    return HPDF_Stream_WriteStr(stream, "/Filter /FlateDecode\012");
}

} // namespace

// libharu compresses the images it is given only when the file is saved, in
// one thread; an image stream that already holds Flate data is declared as
// such and written as it is (as libharu itself does with JPEG data).
TPdfImage* TPdfDoc::createFlateImage(const TPdfFlatePixels& pixels, const TPdfFlatePixels* coverage)
{
    if (pixels.width <= 0 || pixels.height <= 0 || pixels.deflated.empty()) throw EPdfError("PDF image has no pixels");
    if (coverage && (coverage->channels != 1 || coverage->width != pixels.width || coverage->height != pixels.height))
        throw EPdfError("PDF image coverage does not match its pixels");
    // A soft mask is a grey image of its own, named by the image.
    TPdfImage* mask = coverage ? createFlateImage(*coverage) : nullptr;
    auto* pdf = static_cast<HPDF_Doc>(doc_);
    HPDF_Dict image = HPDF_DictStream_New(pdf->mmgr, pdf->xref);
    check("bitmap image");
    if (!image) throw EPdfError("PDF bitmap image failed");
    image->header.obj_class |= HPDF_OSUBCLASS_XOBJECT;
    image->filter = HPDF_STREAM_FILTER_NONE;
    HPDF_STATUS status = HPDF_OK;
    status += HPDF_Dict_AddName(image, "Type", "XObject");
    status += HPDF_Dict_AddName(image, "Subtype", "Image");
    status += HPDF_Dict_AddName(image, "ColorSpace", pixels.channels == 1 ? "DeviceGray" : "DeviceRGB");
    status += HPDF_Dict_AddNumber(image, "Width", static_cast<HPDF_INT32>(pixels.width));
    status += HPDF_Dict_AddNumber(image, "Height", static_cast<HPDF_INT32>(pixels.height));
    status += HPDF_Dict_AddNumber(image, "BitsPerComponent", 8);
    image->write_fn = writeFlateFilter;
    HPDF_Dict predictor = HPDF_Dict_New(pdf->mmgr);
    if (!predictor) {
        check("bitmap image");
        throw EPdfError("PDF bitmap image failed");
    }
    status += HPDF_Dict_Add(image, "DecodeParms", predictor);
    status += HPDF_Dict_AddNumber(predictor, "Predictor", 15);
    status += HPDF_Dict_AddNumber(predictor, "Colors", static_cast<HPDF_INT32>(pixels.channels));
    status += HPDF_Dict_AddNumber(predictor, "BitsPerComponent", 8);
    status += HPDF_Dict_AddNumber(predictor, "Columns", static_cast<HPDF_INT32>(pixels.width));
    if (mask) {
        status += HPDF_Dict_Add(image, "SMask", static_cast<HPDF_Dict>(mask->handle_));
        // Soft masks came with PDF 1.4.
        if (pdf->pdf_version < HPDF_VER_14) pdf->pdf_version = HPDF_VER_14;
    }
    status += HPDF_Stream_Write(image->stream, reinterpret_cast<const HPDF_BYTE*>(pixels.deflated.data()),
                                static_cast<HPDF_UINT>(pixels.deflated.size()));
    check("bitmap image");
    if (status != HPDF_OK) throw EPdfError("PDF bitmap image failed");
    images_.push_back(std::unique_ptr<TPdfImage>(new TPdfImage(image, pixels.width, pixels.height)));
    return images_.back().get();
}

void TPdfDoc::AddXObject(const std::string& name, TPdfImage* image)
{
    xobjects_[name] = image;
}

TPdfImage* TPdfDoc::findXObject(const std::string& name) const
{
    const auto found = xobjects_.find(name);
    return found == xobjects_.end() ? nullptr : found->second;
}

namespace {

// The bytes of a face's file at `at`; false where the file ends first.
bool readFace(HPDF_Stream file, HPDF_UINT32 at, std::vector<HPDF_BYTE>& bytes)
{
    if (HPDF_Stream_Seek(file, static_cast<HPDF_INT>(at), HPDF_SEEK_SET) != HPDF_OK) return false;
    auto size = static_cast<HPDF_UINT>(bytes.size());
    return HPDF_Stream_Read(file, bytes.data(), &size) == HPDF_OK && size == bytes.size();
}

// An accented letter of a TrueType face is often drawn from other glyphs
// ("ễ" from "e" and a glyph that is itself made of a circumflex and a
// tilde, "ό" from "ο", which is drawn from "o"). libharu embeds the glyphs
// a text used and their direct parts only, and none for a glyph it found
// first as a part: the letter would print blank or as its bare base. Every
// part of a glyph used, at any depth, goes into the embedded face.
void embedGlyphParts(HPDF_Doc doc)
{
    for (HPDF_UINT i = 0; doc->fontdef_list && i < doc->fontdef_list->count; ++i) {
        auto* def = static_cast<HPDF_FontDef>(HPDF_List_ItemAt(doc->fontdef_list, i));
        if (!def || def->type != HPDF_FONTDEF_TYPE_TRUETYPE) continue;
        auto* face = static_cast<HPDF_TTFontDefAttr>(def->attr);
        if (!face || !face->embedding || !face->stream || !face->glyph_tbl.flgs || !face->glyph_tbl.offsets) continue;
        const HPDF_UINT32 unit = face->header.index_to_loc_format == 0 ? 2 : 1;
        std::vector<HPDF_UINT16> pending;
        for (HPDF_UINT16 glyph = 0; glyph < face->num_glyphs; ++glyph)
            if (face->glyph_tbl.flgs[glyph]) pending.push_back(glyph);
        while (!pending.empty()) {
            const HPDF_UINT16 glyph = pending.back();
            pending.pop_back();
            const HPDF_UINT32 start = face->glyph_tbl.offsets[glyph] * unit;
            const HPDF_UINT32 end = face->glyph_tbl.offsets[glyph + 1] * unit;
            // A glyph's header is ten bytes; a composite one says so by a
            // negative number of contours and lists its parts after it.
            if (end <= start + 10) continue;
            std::vector<HPDF_BYTE> data(end - start);
            if (!readFace(face->stream, face->glyph_tbl.base_offset + start, data)) continue;
            const auto word = [&](std::size_t at) { return static_cast<unsigned>(data[at] << 8 | data[at + 1]); };
            if (static_cast<std::int16_t>(word(0)) >= 0) continue;
            constexpr unsigned wordArguments = 0x1, scale = 0x8, moreParts = 0x20, xyScale = 0x40, matrix = 0x80;
            for (std::size_t at = 10; at + 4 <= data.size();) {
                const unsigned flags = word(at);
                const unsigned part = word(at + 2);
                at += 4 + ((flags & wordArguments) ? 4 : 2) + ((flags & scale) ? 2 : (flags & xyScale) ? 4 : (flags & matrix) ? 8 : 0);
                if (part < face->num_glyphs && !face->glyph_tbl.flgs[part]) {
                    face->glyph_tbl.flgs[part] = 1;
                    pending.push_back(static_cast<HPDF_UINT16>(part));
                }
                if (!(flags & moreParts)) break;
            }
        }
    }
}

// A unicode face shows each character by its code (two bytes, the
// character's number in the basic plane). libharu gives such a face, as
// its text map, its own encoding table, which is no text map: poppler warns
// of it, and a reader that trusts it finds, searches and copies nothing. The
// map written instead says that every code is the character of that number
// (the halves of characters past the plane are never codes here), but for
// the joined forms of Arabic letters, which a line draws for the letters
// typed: those codes give back the letters, so a search for a name finds it.
std::string unicodeTextMap()
{
    const std::map<char32_t, std::u32string> joined = pdfJoinedForms();
    const auto utf16 = [](const std::u32string& text) {
        std::string out;
        for (const char32_t c : text) {
            char unit[16];
            std::snprintf(unit, sizeof unit, "%04X", static_cast<unsigned>(c));
            out += unit;
        }
        return out;
    };
    std::vector<std::string> ranges;
    std::vector<std::string> characters;
    const auto range = [&](unsigned first, unsigned last) {
        char entry[48];
        std::snprintf(entry, sizeof entry, "<%04X> <%04X> <%04X>\n", first, last, first);
        ranges.emplace_back(entry);
    };
    for (unsigned high = 0; high <= 0xFF; ++high) {
        if (high >= 0xD8 && high <= 0xDF) continue;
        unsigned first = high == 0 ? 0x20 : high << 8;
        const unsigned end = (high << 8) | 0xFF;
        for (unsigned code = first; code <= end; ++code) {
            const auto letters = joined.find(static_cast<char32_t>(code));
            if (letters == joined.end()) continue;
            if (code > first) range(first, code - 1);
            char entry[24];
            std::snprintf(entry, sizeof entry, "<%04X> <", code);
            characters.push_back(entry + utf16(letters->second) + ">\n");
            first = code + 1;
        }
        if (first <= end) range(first, end);
    }
    std::string map = "/CIDInit /ProcSet findresource begin\n"
                      "12 dict begin\n"
                      "begincmap\n"
                      "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                      "/CMapName /Adobe-Identity-UCS def\n"
                      "/CMapType 2 def\n"
                      "1 begincodespacerange\n"
                      "<0000> <FFFF>\n"
                      "endcodespacerange\n";
    // A map's sections hold at most a hundred entries each.
    const auto sections = [&](const std::vector<std::string>& entries, const char* kind) {
        for (std::size_t at = 0; at < entries.size(); at += 100) {
            const std::size_t count = std::min<std::size_t>(100, entries.size() - at);
            map += std::to_string(count) + " begin" + kind + "\n";
            for (std::size_t i = at; i < at + count; ++i) map += entries[i];
            map += std::string("end") + kind + "\n";
        }
    };
    sections(ranges, "bfrange");
    sections(characters, "bfchar");
    map += "endcmap\n"
           "CMapName currentdict /CMap defineresource pop\n"
           "end\n"
           "end\n";
    return map;
}

} // namespace

void TPdfDoc::writeTextMaps()
{
    static const std::string map = unicodeTextMap();
    for (const auto& [face, handle] : unicodeFonts_) {
        auto* font = static_cast<HPDF_Font>(handle);
        if (!font || !font->attr) continue;
        HPDF_Dict textMap = static_cast<HPDF_FontAttr>(font->attr)->cmap_stream;
        if (!textMap || !textMap->stream || HPDF_Dict_GetItem(font, "ToUnicode", HPDF_OCLASS_DICT) != textMap) continue;
        // The encoding table's own entries say nothing of a text map.
        for (const char* key : {"Type", "CMapName", "CIDSystemInfo", "WMode"}) HPDF_Dict_RemoveElement(textMap, key);
        HPDF_MemStream_FreeData(textMap->stream);
        if (HPDF_Stream_Write(textMap->stream, reinterpret_cast<const HPDF_BYTE*>(map.data()),
                              static_cast<HPDF_UINT>(map.size())) != HPDF_OK) {
            check("text map");
            throw EPdfError("PDF text map failed");
        }
    }
    check("text map");
}

void TPdfDoc::saveToFile(const std::string& path)
{
    // libharu's own file writer neither checks the closing of its file nor
    // keeps the system's cause: the document is made in memory and written
    // by a writer that does both, so a full disk is told as such.
    const std::string failed = "error writing PDF file '" + path + "'";
    auto* doc = static_cast<HPDF_Doc>(doc_);
    if (utfEncodings_) {
        embedGlyphParts(doc);
        writeTextMaps();
    }
    HPDF_SaveToStream(doc);
    if (failed_) {
        failed_ = false;
        HPDF_ResetError(doc);
        throw EPdfError(failed);
    }
    HPDF_ResetStream(doc);
    // The system's cause goes with the text, so the operator can be told
    // what to do about it.
    const auto refuse = [&](int error) {
        if (error != 0) diskfull::fail(failed, error, path);
        throw EPdfError(failed);
    };
    TAtomicFile file(path);
    if (!file.isOpen()) refuse(errno);
    std::vector<HPDF_BYTE> chunk(1 << 16);
    // Exactly the bytes the stream holds: reading past its end counts as an
    // error in libharu.
    for (HPDF_UINT32 left = HPDF_GetStreamSize(doc); left > 0;) {
        HPDF_UINT32 size = std::min<HPDF_UINT32>(left, static_cast<HPDF_UINT32>(chunk.size()));
        if (HPDF_ReadFromStream(doc, chunk.data(), &size) != HPDF_OK || size == 0) {
            failed_ = false;
            HPDF_ResetError(doc);
            throw EPdfError(failed);
        }
        if (!file.write(std::string_view(reinterpret_cast<const char*>(chunk.data()), size))) refuse(errno);
        left -= size;
    }
    if (!file.commit()) refuse(errno);
}
