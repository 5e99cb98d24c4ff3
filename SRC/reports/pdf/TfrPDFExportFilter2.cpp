#include "reports/pdf/TfrPDFExportFilter2.h"

#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/base/Windows1252.h"
#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfCanvas.h"
#include "platform/pdf/TPdfDoc.h"
#include "platform/qt/QtText.h"
#include "platform/qt/WorkAside.h"
#include "reports/engine/TfrExportFilters.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/engine/TfrRichView.h"
#include "reports/engine/TfrShapeView.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/pdf/TRTF2PDF.h"

namespace {

// What goes into the PDF for a picture: one byte per pixel when it has no
// colour (the drawn objects are black on grey paper, a third of the bytes),
// else RGB; transparency laid over white paper. One pass decides and packs.
TPdfFlatePixels flatePixels(const QImage& source)
{
    QImage image;
    if (source.hasAlphaChannel()) {
        image = QImage(source.size(), QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.drawImage(0, 0, source);
    } else {
        image = source.format() == QImage::Format_RGB32 ? source : source.convertToFormat(QImage::Format_RGB32);
    }
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    std::vector<std::uint8_t> bytes(width * height);
    bool grey = true;
    for (std::size_t y = 0; y < height && grey; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        std::uint8_t* out = bytes.data() + y * width;
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb p = line[x];
            const int r = qRed(p);
            if (r != qGreen(p) || r != qBlue(p)) {
                grey = false;
                break;
            }
            out[x] = static_cast<std::uint8_t>(r);
        }
    }
    if (!grey) {
        bytes.resize(width * height * 3);
        for (std::size_t y = 0; y < height; ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
            std::uint8_t* out = bytes.data() + y * width * 3;
            for (std::size_t x = 0; x < width; ++x) {
                out[3 * x] = static_cast<std::uint8_t>(qRed(line[x]));
                out[3 * x + 1] = static_cast<std::uint8_t>(qGreen(line[x]));
                out[3 * x + 2] = static_cast<std::uint8_t>(qBlue(line[x]));
            }
        }
    }
    return TPdfFlatePixels::compress(image.width(), image.height(), grey ? 1 : 3, bytes.data());
}

// A drawn object's picture as the page lays it over what lies beneath:
// its colours, unmixed from the clear pixels around them, and how much each
// pixel covers (none where the object drew nothing); no coverage at all
// where the object covers its whole box. Grey where every colour is grey.
struct TDrawnPixels {
    TPdfFlatePixels colour;
    TPdfFlatePixels coverage;
};

// A reader that draws the picture at another resolution mixes each pixel's
// colour with its neighbours' apart from their coverage (poppler does): a
// dot-wide line beside clear white pixels comes out half as dark as it was
// drawn. The clear pixels near what was drawn, across and then down and up,
// take its colours, so the mix keeps them; farther ones stay white, which
// packs well.
constexpr std::size_t kBleedPixels = 4;

void bleedIntoClearPixels(std::vector<std::uint8_t>& bytes, std::size_t channels, const std::vector<std::uint8_t>& alpha,
                          std::size_t width, std::size_t height)
{
    // 0 drawn, 1 taken from its row, 2 taken from its column, 3 none.
    std::vector<std::uint8_t> from(alpha.size());
    for (std::size_t at = 0; at < alpha.size(); ++at) from[at] = alpha[at] != 0 ? 0 : 3;
    const auto copy = [&](std::size_t to, std::size_t source, std::uint8_t how) {
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(source * channels), channels,
                    bytes.begin() + static_cast<std::ptrdiff_t>(to * channels));
        from[to] = how;
    };
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    for (std::size_t y = 0; y < height; ++y) {
        const std::size_t row = y * width;
        std::size_t drawn = kNone;
        for (std::size_t x = 0; x < width; ++x) {
            if (from[row + x] == 0) drawn = x;
            else if (drawn != kNone && x - drawn <= kBleedPixels) copy(row + x, row + drawn, 1);
        }
        drawn = kNone;
        for (std::size_t x = width; x-- > 0;) {
            if (from[row + x] == 0) drawn = x;
            else if (from[row + x] == 3 && drawn != kNone && drawn - x <= kBleedPixels) copy(row + x, row + drawn, 1);
        }
    }
    std::vector<std::size_t> source(width, kNone);
    for (std::size_t y = 0; y < height; ++y)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * width + x;
            if (from[at] <= 1) source[x] = y;
            else if (from[at] == 3 && source[x] != kNone && y - source[x] <= kBleedPixels) copy(at, source[x] * width + x, 2);
        }
    std::fill(source.begin(), source.end(), kNone);
    for (std::size_t y = height; y-- > 0;)
        for (std::size_t x = 0; x < width; ++x) {
            const std::size_t at = y * width + x;
            if (from[at] <= 1) source[x] = y;
            else if (from[at] == 3 && source[x] != kNone && source[x] - y <= kBleedPixels) copy(at, source[x] * width + x, 2);
        }
}

TDrawnPixels drawnPixels(const QImage& premultiplied)
{
    const QImage image = premultiplied.format() == QImage::Format_ARGB32_Premultiplied
                             ? premultiplied
                             : premultiplied.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const auto width = static_cast<std::size_t>(image.width());
    const auto height = static_cast<std::size_t>(image.height());
    std::vector<std::uint8_t> alpha(width * height);
    bool opaque = true;
    bool coloured = false;
    for (std::size_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x) {
            const QRgb p = line[x];
            alpha[y * width + x] = static_cast<std::uint8_t>(qAlpha(p));
            opaque = opaque && qAlpha(p) == 255;
            // Premultiplying keeps a grey pixel grey.
            coloured = coloured || qRed(p) != qGreen(p) || qRed(p) != qBlue(p);
        }
    }
    const std::size_t channels = coloured ? 3 : 1;
    // Clear pixels are written white: they show nothing and pack well.
    std::vector<std::uint8_t> bytes(width * height * channels, 255);
    for (std::size_t y = 0; y < height; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(static_cast<int>(y)));
        for (std::size_t x = 0; x < width; ++x) {
            const int a = qAlpha(line[x]);
            if (a == 0) continue;
            const QRgb p = a == 255 ? line[x] : qUnpremultiply(line[x]);
            std::uint8_t* out = bytes.data() + (y * width + x) * channels;
            out[0] = static_cast<std::uint8_t>(qRed(p));
            if (coloured) {
                out[1] = static_cast<std::uint8_t>(qGreen(p));
                out[2] = static_cast<std::uint8_t>(qBlue(p));
            }
        }
    }
    TDrawnPixels out;
    if (!opaque) {
        bleedIntoClearPixels(bytes, channels, alpha, width, height);
        out.coverage = TPdfFlatePixels::compress(image.width(), image.height(), 1, alpha.data());
    }
    out.colour = TPdfFlatePixels::compress(image.width(), image.height(), static_cast<int>(channels), bytes.data());
    return out;
}

QSize boundedSize(int width, int height, qint64 maxPixels)
{
    const qint64 pixels = static_cast<qint64>(width) * height;
    if (pixels <= maxPixels) return {width, height};
    const double s = std::sqrt(static_cast<double>(maxPixels) / static_cast<double>(pixels));
    return {std::max(1, static_cast<int>(width * s)), std::max(1, static_cast<int>(height * s))};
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
    runGraphicJobs();
    for (const auto& operation : operations) operation();
    operations.clear();
    jobs.clear();
    doc->saveToFile(fileName.toStdString());
}

void TfrPDFExportFilter2::runGraphicJobs()
{
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < jobs.size(); i = next++) {
            TGraphicJob& job = jobs[i];
            try {
                if (!job.view) continue;
                if (job.overDrawing) {
                    // The object draws on clear pixels, as on the preview's
                    // sheet, so what lies beneath it (a shaded band, its own
                    // fill) shows where it draws nothing.
                    QImage bitmap(job.width, job.height, QImage::Format_ARGB32_Premultiplied);
                    bitmap.fill(Qt::transparent);
                    job.view->drawToImage(bitmap);
                    TDrawnPixels drawn = drawnPixels(bitmap);
                    job.pixels = std::move(drawn.colour);
                    job.coverage = std::move(drawn.coverage);
                } else {
                    // On the bare sheet, white is what the preview shows
                    // where the object draws nothing. Qt paints fastest on
                    // 32-bit pixels; the PDF gets grey or RGB bytes.
                    QImage bitmap(job.width, job.height, QImage::Format_RGB32);
                    bitmap.fill(Qt::white);
                    job.view->drawToImage(bitmap);
                    job.pixels = flatePixels(bitmap);
                }
            } catch (...) {
                job.error = std::current_exception();
            }
        }
    };
    const std::size_t workers =
        std::min<std::size_t>(jobs.size(), std::max(1u, std::thread::hardware_concurrency()));
    std::vector<std::thread> threads;
    for (std::size_t i = 1; i < workers; ++i) threads.emplace_back(work);
    work();
    for (auto& thread : threads) thread.join();
}

void TfrPDFExportFilter2::onBeginPage(const TfrExportPage& page)
{
    // Not truncated to whole points: an A4 sheet is 595.28 x 841.89 points,
    // and a box 0.9 point short is not A4 to a printer or a viewer.
    const double width = page.paperWidth * pointsPerTenthMm;
    const double height = page.paperHeight * pointsPerTenthMm;
    pageBoxes.clear();
    operations.push_back([this, width, height] {
        doc->AddPage();
        TPdfCanvas& canvas = doc->Canvas();
        canvas.SetPageWidth(width);
        canvas.SetPageHeight(height);
    });
}

void TfrPDFExportFilter2::onEndPage() {}

void TfrPDFExportFilter2::onData(int x, int y, TfrView& view)
{
    const QRect box(x, y, view.width(), view.height());
    if (view.objectType() == TfrView::kTypeAddIn && !dynamic_cast<TfrRichView*>(&view) &&
        !dynamic_cast<TfrShapeView*>(&view)) {
        queueGraphicView(view);
        jobs.back().overDrawing =
            view.fillColor() != frColorNone ||
            std::any_of(pageBoxes.begin(), pageBoxes.end(), [&](const QRect& earlier) { return earlier.intersects(box); });
    }
    pageBoxes.push_back(box);
    operations.push_back([this, x, y, &view] { drawData(x, y, view); });
}

void TfrPDFExportFilter2::drawData(int x, int y, TfrView& view)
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
        const TGraphicJob& job = jobs.at(graphicsDrawn++);
        if (job.error) std::rethrow_exception(job.error);
        // The bitmap has the whole pixels that fit the object, and is drawn
        // at their size from the object's top-left corner: the rounding to
        // whole pixels goes inwards, so a rule on the object's right or
        // bottom edge keeps its outer half even where a viewer rounds the
        // image outwards to its own pixels.
        const double w = W * job.widthShare;
        const double h = H * job.heightShare;
        if (!job.pixels.deflated.empty()) canvas.DrawXObject(X, Top - h, w, h, addPixels(job.pixels, &job.coverage));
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
    operations.push_back([this, x, y, text, &memo] { drawText(x, y, text, memo); });
}

void TfrPDFExportFilter2::drawText(int x, int y, const QString& text, const TfrMemoView& memo)
{
    // A line that starts below its memo shows nothing of itself: it is not
    // written at all, so no reader finds text the page does not show.
    if (!(memo.adjust() & 4) && y >= memo.y() + memo.height()) return;
    TPdfCanvas& canvas = doc->Canvas();
    const double X = x * k;
    const double Top = canvas.GetPageHeight() - y * k;
    const TfrFont& font = memo.font();
    const double size = font.size;
    canvas.SetFont(frtext::pdfFontName(font), size);
    canvas.SetRGBFillColor(font.color);
    // The line's letters as the preview draws them: a soft hyphen only
    // where the line ends at it.
    const std::string shown = frtext::pdfText(frtext::withSoftHyphensAsDrawn(text, true));
    // A line longer or lower than its memo is cut at the memo's edges, as
    // the preview and the printer cut it: nothing runs into the next box.
    canvas.GSave();
    canvas.ClipRect(memo.x() * k, canvas.GetPageHeight() - (memo.y() + memo.height()) * k, memo.width() * k,
                    memo.height() * k);
    if (memo.adjust() & 4) {
        // A quarter turn counter-clockwise: the line runs upward from
        // (X + size, Top). The matrix changes outside the text object.
        canvas.GSave();
        canvas.Concat(0, 1, -1, 0, X + size, Top);
        canvas.BeginText();
        canvas.ShowTextUtf8(shown);
        canvas.EndText();
        canvas.GRestore();
    } else {
        canvas.TextOutUtf8(X, Top - size, shown);
    }
    canvas.GRestore();
}

std::string TfrPDFExportFilter2::nextImageName()
{
    ++imageCounter;
    return "imageXObject" + std::to_string(imageCounter);
}

std::string TfrPDFExportFilter2::addImage(const QImage& source)
{
    const QSize size = boundedSize(source.width(), source.height(), maxBitmapPixels);
    const QImage image = size == source.size()
                             ? source
                             : source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return addPixels(flatePixels(image));
}

std::string TfrPDFExportFilter2::addPixels(const TPdfFlatePixels& pixels, const TPdfFlatePixels* coverage)
{
    TPdfImage* pdfImage =
        doc->createFlateImage(pixels, coverage && !coverage->deflated.empty() ? coverage : nullptr);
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
    // The page holds the lines the preview shows in this box, of the one
    // layout the sheets were cut by, broken where the preview breaks them.
    TRTF2PDF(view.shownLines(), k / TfrRichView::layoutPixelsPerUnit, *doc, X, Top, W, H).Execute();
}

void TfrPDFExportFilter2::DrawView(double, double, double, double, TfrShapeView&) {}

int TfrPDFExportFilter2::graphicPixels(int units)
{
    return static_cast<int>(graphicDpi / 25.4 * 0.2777777777777778 * units);
}

void TfrPDFExportFilter2::queueGraphicView(TfrView& view)
{
    TGraphicJob job;
    job.view = &view;
    const QSize size = boundedSize(graphicPixels(view.width()), graphicPixels(view.height()), maxBitmapPixels);
    if (size.width() > 0 && size.height() > 0 && graphicPixels(view.width()) > 0 && graphicPixels(view.height()) > 0) {
        job.width = size.width();
        job.height = size.height();
        const double pixelsPerUnit = graphicDpi / 25.4 * 0.2777777777777778;
        job.widthShare = graphicPixels(view.width()) / (pixelsPerUnit * view.width());
        job.heightShare = graphicPixels(view.height()) / (pixelsPerUnit * view.height());
    } else {
        job.view = nullptr;
    }
    jobs.push_back(std::move(job));
}

void exportReportToPdf(const TfrReport& report, const QString& fileName)
{
    TfrPDFExportFilter2 filter(fileName);
    report.exportTo(filter);
}

void exportReportToPdfAside(const TfrReport& report, const QString& fileName)
{
    std::vector<const TfrPreparedPage*> sheets;
    for (int i = 0; i < report.preparedPageCount(); ++i) sheets.push_back(&report.preparedPage(i));
    std::vector<std::unique_ptr<TfrPreparedPage>> copies = TfrPreparedPage::copiesOf(sheets);
    const QString title = report.title();
    workAside([&copies, &title, &fileName] {
        std::vector<const TfrPreparedPage*> sheets;
        for (const auto& sheet : copies) sheets.push_back(sheet.get());
        // The copies are laid out with this thread's fonts: they go here,
        // also when the export fails.
        try {
            TfrPDFExportFilter2 filter(fileName);
            TfrReport::exportSheets(title, sheets, filter);
        } catch (...) {
            copies.clear();
            throw;
        }
        copies.clear();
    });
}

void registerPdfExportFilter()
{
    frRegisterExportFilter(TfrPDFExportFilter2::description, TfrPDFExportFilter2::extensionMask,
                           [](const QString& file) { return std::make_unique<TfrPDFExportFilter2>(file); });
}
