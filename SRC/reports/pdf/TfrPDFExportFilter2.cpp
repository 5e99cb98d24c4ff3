#include "reports/pdf/TfrPDFExportFilter2.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include "platform/base/Windows1252.h"
#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfCanvas.h"
#include "platform/pdf/TPdfDoc.h"
#include "platform/qt/QtText.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/pdf/TRTF2PDF.h"
#include "reports/rtf/RtfTextDocument.h"

namespace {

std::string winAnsi(const QString& text)
{
    return utf8ToWindows1252(text.toStdString());
}

// Pixels as the PDF takes them: grey when the picture has no colour (a
// third of the bytes), else RGB; transparency laid over white paper.
QImage pdfPixels(const QImage& source)
{
    QImage opaque = source;
    if (source.hasAlphaChannel()) {
        opaque = QImage(source.size(), QImage::Format_RGB888);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, source);
    }
    if (opaque.allGray()) return opaque.convertToFormat(QImage::Format_Grayscale8);
    return opaque.convertToFormat(QImage::Format_RGB888);
}

// Rows without the padding QImage keeps at their ends.
std::vector<std::uint8_t> packedRows(const QImage& image, int channels)
{
    const auto rowBytes = static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(channels);
    std::vector<std::uint8_t> out(rowBytes * static_cast<std::size_t>(image.height()));
    for (int y = 0; y < image.height(); ++y)
        std::copy_n(image.constScanLine(y), rowBytes, out.data() + rowBytes * static_cast<std::size_t>(y));
    return out;
}

} // namespace

TfrPDFExportFilter2::TfrPDFExportFilter2(QString file) : fileName(std::move(file)), doc(std::make_unique<TPdfDoc>())
{
    doc->NewDoc();
}

TfrPDFExportFilter2::~TfrPDFExportFilter2() = default;

void TfrPDFExportFilter2::onBeginDoc(const QString& title, int)
{
    doc->setInfo({title.toStdString(), std::string(), creator});
}

void TfrPDFExportFilter2::onEndDoc()
{
    doc->saveToFile(fileName.toStdString());
}

void TfrPDFExportFilter2::onBeginPage(const TfrExportPage& page)
{
    doc->AddPage();
    TPdfCanvas& canvas = doc->Canvas();
    canvas.SetPageWidth(static_cast<int>(page.paperWidth * pointsPerTenthMm));
    canvas.SetPageHeight(static_cast<int>(page.paperHeight * pointsPerTenthMm));
    ++pageCounter;
}

void TfrPDFExportFilter2::onEndPage() {}

void TfrPDFExportFilter2::onData(int x, int y, TfrView& view)
{
    TPdfCanvas& canvas = doc->Canvas();
    const double X = x * k;
    const double W = view.width() * k;
    const double H = view.height() * k;
    const double Top = canvas.GetPageHeight() - y * k;

    if (view.fillColor() != frColorNone) {
        canvas.SetRGBFillColor(view.fillColor());
        canvas.Rectangle(X, Top - H, W, H);
        canvas.Fill();
    }
    if (auto* picture = dynamic_cast<TfrPictureView*>(&view)) {
        DrawView(X, Top, W, H, *picture);
    } else if (auto* rich = dynamic_cast<TfrRichView*>(&view)) {
        DrawView(X, Top, W, H, *rich);
    } else if (auto* shape = dynamic_cast<TfrShapeView*>(&view)) {
        DrawView(X, Top, W, H, *shape);
    } else if (view.objectType() == TfrView::kTypeAddIn) {
        drawGraphicView(X, Top, W, H, view);
    }
    if (view.frame().sides != 0) drawFrame(X, Top, W, H, view);
}

void TfrPDFExportFilter2::drawFrame(double X, double Top, double W, double H, const TfrView& view)
{
    TPdfCanvas& canvas = doc->Canvas();
    const TfrFrame& frame = view.frame();
    canvas.SetLineWidth(std::trunc(frame.width) * k);
    canvas.SetRGBStrokeColor(frame.color);
    switch (frame.style) {
    case 0: canvas.SetDash({0}, 0); break;
    case 1: canvas.SetDash({16, 8}, 0); break;
    case 2: canvas.SetDash({3}, 0); break;
    case 3: canvas.SetDash({8, 7, 2, 7}, 0); break;
    case 4: canvas.SetDash({8, 4, 2, 4, 2, 4}, 0); break;
    case 6: canvas.SetDash({0}, 0); break;
    default: break; // the pattern set last on this page stays in force
    }
    auto side = [&](double x1, double y1, double x2, double y2) {
        canvas.MoveTo(x1, y1);
        canvas.LineTo(x2, y2);
        canvas.Stroke();
    };
    if (frame.sides & frsRight) side(X + W, Top, X + W, Top - H);
    if (frame.sides & frsLeft) side(X, Top, X, Top - H);
    if (frame.sides & frsTop) side(X, Top, X + W, Top);
    if (frame.sides & frsBottom) side(X, Top - H, X + W, Top - H);
}

void TfrPDFExportFilter2::onText(int x, int y, const QString& text, const TfrMemoView& memo)
{
    TPdfCanvas& canvas = doc->Canvas();
    const double X = x * k;
    const double Top = canvas.GetPageHeight() - y * k;
    const TfrFont& font = memo.font();
    const char* name = font.bold && font.italic ? "Arial-BoldItalic"
                       : font.bold              ? "Arial-Bold"
                       : font.italic            ? "Arial-Italic"
                                                : "Arial";
    const double size = font.size;
    canvas.SetFont(name, size);
    canvas.SetRGBFillColor(font.color);
    if (memo.adjust() & 4) {
        // A quarter turn counter-clockwise: the line runs upward from
        // (X + size, Top). The matrix changes outside the text object.
        canvas.GSave();
        canvas.Concat(0, 1, -1, 0, X + size, Top);
        canvas.BeginText();
        canvas.ShowText(winAnsi(text));
        canvas.EndText();
        canvas.GRestore();
    } else {
        canvas.TextOut(X, Top - size, winAnsi(text));
    }
}

std::string TfrPDFExportFilter2::nextImageName()
{
    ++imageCounter;
    return "imageXObject" + std::to_string(imageCounter);
}

std::string TfrPDFExportFilter2::addImage(const QImage& source)
{
    QImage image = source;
    const qint64 pixels = static_cast<qint64>(image.width()) * image.height();
    if (pixels > maxBitmapPixels) {
        const double s = std::sqrt(static_cast<double>(maxBitmapPixels) / static_cast<double>(pixels));
        image = image.scaled(std::max(1, static_cast<int>(image.width() * s)),
                             std::max(1, static_cast<int>(image.height() * s)), Qt::KeepAspectRatio,
                             Qt::SmoothTransformation);
    }
    const QImage pixelsOut = pdfPixels(image);
    const int channels = pixelsOut.format() == QImage::Format_Grayscale8 ? 1 : 3;
    const std::vector<std::uint8_t> rows = packedRows(pixelsOut, channels);
    TPdfImage* pdfImage = doc->createRawImage(pixelsOut.width(), pixelsOut.height(), channels, rows.data());
    const std::string name = nextImageName();
    doc->AddXObject(name, pdfImage);
    return name;
}

// The JPEG's own bytes go into the file; a JPEG that libharu cannot take
// (it reads fewer variants than Qt) goes in as the pixels Qt decoded.
std::string TfrPDFExportFilter2::addJpeg(const QByteArray& bytes, const QImage& decoded)
{
    TPdfImage* pdfImage = nullptr;
    try {
        pdfImage = doc->createJpegImage(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    } catch (const EPdfError&) {
        return addImage(decoded);
    }
    const std::string name = nextImageName();
    doc->AddXObject(name, pdfImage);
    return name;
}

void TfrPDFExportFilter2::DrawView(double X, double Top, double W, double H, TfrPictureView& view)
{
    const QImage& picture = view.picture();
    if (picture.isNull()) {
        if (!view.pictureData().isEmpty())
            warningTexts << qtr("No se pudo leer la imagen") + " '" + view.name() + "'";
        return;
    }
    const std::string name =
        view.isJpeg() && !view.pictureData().isEmpty() ? addJpeg(view.pictureData(), picture) : addImage(picture);
    TPdfCanvas& canvas = doc->Canvas();
    double pw = picture.width() * k;
    double ph = picture.height() * k;
    if (view.stretched()) {
        if (view.keepAspect()) {
            const double s = std::min(W / pw, H / ph);
            pw = std::trunc(pw * s);
            ph = std::trunc(ph * s);
        } else {
            pw = W;
            ph = H;
        }
    }
    // A picture at its natural size may be larger than its object; it is
    // cut at the object's edges, as on screen and paper.
    canvas.GSave();
    canvas.ClipRect(X, Top - H, W, H);
    canvas.DrawXObject(X, Top - ph, pw, ph, name);
    canvas.GRestore();
}

void TfrPDFExportFilter2::DrawView(double X, double Top, double W, double H, TfrRichView& view)
{
    std::string rtf = view.richText().toStdString();
    if (!isRichText(rtf)) {
        QTextDocument plain;
        plain.setPlainText(QString::fromUtf8(view.richText()));
        rtf = textDocumentToRtf(plain);
    }
    TRTF2PDF(rtf, *doc, X, Top, W, H).Execute();
}

void TfrPDFExportFilter2::DrawView(double, double, double, double, TfrShapeView&) {}

int TfrPDFExportFilter2::graphicPixels(int units)
{
    return static_cast<int>(graphicDpi / 25.4 * 0.2777777777777778 * units);
}

void TfrPDFExportFilter2::drawGraphicView(double X, double Top, double W, double H, TfrView& view)
{
    int width = graphicPixels(view.width());
    int height = graphicPixels(view.height());
    if (width <= 0 || height <= 0) return;
    const qint64 pixels = static_cast<qint64>(width) * height;
    if (pixels > maxBitmapPixels) {
        const double s = std::sqrt(static_cast<double>(maxBitmapPixels) / static_cast<double>(pixels));
        width = std::max(1, static_cast<int>(width * s));
        height = std::max(1, static_cast<int>(height * s));
    }
    QImage bitmap(width, height, QImage::Format_RGB888);
    bitmap.fill(Qt::white);
    view.drawToImage(bitmap);
    const std::string name = addImage(bitmap);
    doc->Canvas().DrawXObject(X, Top - H, W, H, name);
}

void exportReportToPdf(const TfrReport& report, const QString& fileName)
{
    TfrPDFExportFilter2 filter(fileName);
    report.exportTo(filter);
}
