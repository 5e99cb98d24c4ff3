#include "platform/pdf/TPdfCanvas.h"

#include <hpdf.h>

#include <algorithm>

#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfDoc.h"
#include "platform/pdf/TPdfImage.h"

namespace {

HPDF_REAL red(int color) { return static_cast<HPDF_REAL>(color & 0xFF) / 255.0f; }
HPDF_REAL green(int color) { return static_cast<HPDF_REAL>((color >> 8) & 0xFF) / 255.0f; }
HPDF_REAL blue(int color) { return static_cast<HPDF_REAL>((color >> 16) & 0xFF) / 255.0f; }
HPDF_REAL real(double value) { return static_cast<HPDF_REAL>(value); }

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
