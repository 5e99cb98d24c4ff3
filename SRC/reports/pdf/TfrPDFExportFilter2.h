#pragma once
// The export filter that writes a prepared report as a PDF file: filled
// backgrounds, frames, the text lines of memos (rotated ones too), pictures
// (a JPEG as it is, any other as pixels), rich text through TRTF2PDF laid
// out as the preview lays it out, and the drawn report objects as 300-dpi
// pictures that leave what lies beneath them seen where they draw nothing.
// Shapes add nothing but their fill and frame.
//
// Report units become points with k = 72 / 25.4 / 3.6; the page's height in
// whole points turns the report's top-down y into PDF's bottom-up y.
//
// The file appears only when the whole document was written: nothing is
// written before the end of the document, and then to a temporary file that
// is renamed over the chosen name.
//
// Drawing a report object at 300 dpi and compressing it is most of the cost
// of a report, so the filter records each page's drawing in order as it is
// called, draws and compresses the objects' pictures on every core at the
// end of the document, and then writes the pages in the recorded order.
#include <QRect>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/pdf/TPdfDoc.h"

#include "reports/engine/TfrExportFilter.h"

class QImage;
class TfrPictureView;
class TfrReport;
class TfrRichView;
class TfrShapeView;
class TfrView;

class TfrPDFExportFilter2 : public TfrExportFilter {
public:
    static constexpr double k = 0.7874015748031497;
    static constexpr double pointsPerTenthMm = 0.1 * 2.8346456692913385826;
    static constexpr const char* description = "Adobe PDF (*.pdf)";
    static constexpr const char* extensionMask = "*.pdf";
    static constexpr const char* creator = "FastReport to PDF export filter";
    // Drawn report objects are embedded at this resolution.
    static constexpr double graphicDpi = 300;
    // No embedded bitmap exceeds this many pixels; larger ones are scaled
    // down, keeping their proportions.
    static constexpr qint64 maxBitmapPixels = 24LL * 1000 * 1000;

    explicit TfrPDFExportFilter2(QString fileName);
    ~TfrPDFExportFilter2() override;

    void onBeginDoc(const QString& title, int pageCount) override;
    void onEndDoc() override;
    void onBeginPage(const TfrExportPage& page) override;
    void onEndPage() override;
    void onData(int x, int y, TfrView& view) override;
    void onText(int x, int y, const QString& text, const TfrMemoView& memo) override;

    // Pictures that could not be embedded, one text each.
    const QStringList& warnings() const { return warningTexts; }
    // The number of image objects written so far.
    int imageCount() const { return imageCounter; }

    void DrawView(double X, double Top, double W, double H, TfrPictureView& view);
    void DrawView(double X, double Top, double W, double H, TfrRichView& view);
    void DrawView(double X, double Top, double W, double H, TfrShapeView& view);
    // Queues a drawn object's 300-dpi picture for the end of the document.
    void queueGraphicView(TfrView& view);

    // Pixel size of a drawn object of dx x dy report units at 300 dpi.
    static int graphicPixels(int units);

private:
    // One drawn object's picture, made on a worker thread.
    struct TGraphicJob {
        TfrView* view = nullptr;
        int width = 0;
        int height = 0;
        // The share of the object's width and height its whole pixels at
        // graphicDpi cover (at most 1).
        double widthShare = 1;
        double heightShare = 1;
        // Something is drawn beneath the object on its page (an earlier
        // object, its own fill): its picture must let it show.
        bool overDrawing = false;
        TPdfFlatePixels pixels;
        // How much of what lies beneath each pixel covers; empty where the
        // object covers all of its box.
        TPdfFlatePixels coverage;
        std::exception_ptr error;
    };

    void runGraphicJobs();
    void drawData(int x, int y, TfrView& view);
    void drawText(int x, int y, const QString& text, const TfrMemoView& memo);
    std::string addImage(const QImage& image);
    std::string addPixels(const TPdfFlatePixels& pixels, const TPdfFlatePixels* coverage = nullptr);
    std::string addJpeg(const QByteArray& bytes, const QImage& decoded);
    std::string nextImageName();
    void drawFrame(double X, double Top, double W, double H, const TfrView& view);

    QString fileName;
    std::unique_ptr<TPdfDoc> doc;
    int imageCounter = 0;
    QStringList warningTexts;
    std::vector<std::function<void()>> operations;
    std::vector<TGraphicJob> jobs;
    // The boxes of the objects given so far on the page, in report units.
    std::vector<QRect> pageBoxes;
    std::size_t graphicsDrawn = 0;
};

// Prepares nothing: exports the report's prepared sheets to the file.
void exportReportToPdf(const TfrReport& report, const QString& fileName);
// The same on a thread of its own (see workAside), from copies of the
// sheets: the screen keeps painting, from the sheets themselves,
// meanwhile. Called on the user-interface thread; the export's exceptions
// reach the caller.
void exportReportToPdfAside(const TfrReport& report, const QString& fileName);

// Registers the filter with the report engine as "Adobe PDF (*.pdf)",
// "*.pdf". Called once at start-up.
void registerPdfExportFilter();
