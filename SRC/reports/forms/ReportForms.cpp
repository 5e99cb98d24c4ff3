/*
 * Sets up and fills the report templates. Registration runs once per process, and loadTemplate
 * makes sure of it before it reads a template from the program's resources. Placeholder memos are
 * swapped for add-in views, caption rows are widened or set in a smaller font to fit, and the
 * institution's logo and signature are read from the settings into TLetterheadPictures.
 * TLetterheadPictures::load must run before fill and warnOnce. prepareAside and TReportLanguage
 * run the report's text work in the language chosen for reports.
 */
#include "reports/forms/ReportForms.h"

#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/WorkAside.h"
#include "reports/engine/TfrExportFilters.h"
#include "reports/engine/TfrMemoView.h"
#include "reports/engine/TfrTextLayout.h"
#include "reports/engine/TfrObjectRegistry.h"
#include "reports/engine/TfrPage.h"
#include "reports/engine/TfrPictureView.h"
#include "reports/engine/TfrReport.h"
#include "reports/objects/ReportObjects.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "study/TErgoDatabase.h"

#include <QFile>
#include <QImage>
#include <QThread>

#include <algorithm>
#include <cmath>

void registerReportViewOfStudyWindow();

static void initReportTemplates()
{
    Q_INIT_RESOURCE(ReportTemplates);
}

namespace reportforms {

void registerReportForms()
{
    // The static flag means resources, report objects and the PDF filter are registered on the
    // first call only; only the study window's view is registered again on later calls.
    static bool done = false;
    if (!done) {
        done = true;
        initReportTemplates();
        registerReportObjects();
        frRegisterExportFilter(QString::fromLatin1(TfrPDFExportFilter2::description),
                               QString::fromLatin1(TfrPDFExportFilter2::extensionMask),
                               [](const QString& file) { return std::make_unique<TfrPDFExportFilter2>(file); });
    }
    // Again at every start-up: a window built afterwards gets the real view.
    registerReportViewOfStudyWindow();
}

std::unique_ptr<TfrReport> loadTemplate(const char* name)
{
    // A function-local static runs registerReportForms on the first template load only, so a
    // template loaded before start-up registration still finds its object classes.
    static const bool ready = [] {
        registerReportForms();
        return true;
    }();
    (void)ready;
    auto report = std::make_unique<TfrReport>();
    // For name "ecg" this reads ":/reports/ecg.json".
    report->loadFromFile(QStringLiteral(":/reports/%1.json").arg(QLatin1String(name)));
    return report;
}

TfrView* replaceMemoByView(TfrReport& report, int pageIndex, const QString& memoName, const QString& className,
                           const QString& newName)
{
    TfrView* memo = report.findObject(memoName);
    TfrPage* page = report.page(pageIndex);
    if (!memo || !page) return nullptr;
    // The memo stays on the page, only hidden; the new view copies its band, bounds and frame, so
    // it draws where the memo stood.
    memo->setVisible(false);
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, className);
    view->setName(newName);
    view->setBand(memo->band());
    view->setBounds(memo->x(), memo->y(), memo->width(), memo->height());
    view->setFrame(memo->frame());
    // The page takes ownership of the view; the returned pointer is the page's object.
    return page->addObject(std::move(view));
}

namespace {

QByteArray readPicture(const QString& path, const char* warning, QStringList& warnings)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    // A file that cannot be opened, is empty or does not decode as an image adds the warning text
    // followed by the path, and the result is empty.
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        warnings << qtr(warning) + path;
        return {};
    }
    return bytes;
}

}  // namespace

void fitFontToWidth(TfrMemoView& memo, const QStringList& lines, double minimumPoints)
{
    // The room is the width less the gap on both sides.
    const double room = memo.width() - 2 * TfrMemoView::kGapX;
    TfrFont font = memo.font();
    auto widest = [&] {
        double w = 0;
        for (const QString& line : lines) w = std::max(w, frtext::textWidth(font, line));
        return w;
    };
    while (font.size - 0.5 >= minimumPoints && widest() > room) font.size -= 0.5;
    memo.setFont(font);
}

TRowFit fitRow(const std::vector<TRowBox>& boxes, int limit)
{
    TRowFit fit;
    int shift = 0;
    for (const TRowBox& box : boxes) {
        // The 1e-9 keeps rounding noise from adding a unit: 80.0000000001 gives 80, while 80.4
        // gives 81. A box never shrinks.
        const int needed = static_cast<int>(std::ceil(box.need - 1e-9));
        const int width = std::max(box.width, needed);
        fit.x.push_back(box.x + shift);
        fit.width.push_back(width);
        // Each box's growth shifts every later box. For example, {x 0, w 50, need 70} then {x 60,
        // w 40} gives widths 70 and 40, and the second box moves to x 80.
        shift += width - box.width;
    }
    // The grown layout is kept only if the last box still ends by limit; an empty row, or one
    // where nothing grew, comes back unchanged with scale 1.
    if (boxes.empty() || shift == 0 || fit.x.back() + fit.width.back() <= limit) return fit;
    // No room to grow: the boxes stay where the template puts them.
    fit.x.clear();
    fit.width.clear();
    for (const TRowBox& box : boxes) {
        fit.x.push_back(box.x);
        fit.width.push_back(box.width);
        // The scale is the smallest width/need among overflowing captions; need 70 in width 50
        // gives about 0.714.
        if (box.need > box.width) fit.scale = std::min(fit.scale, box.width / box.need);
    }
    return fit;
}

void fitCaptionRow(const std::vector<TfrMemoView*>& row, int limit, double minimumPoints)
{
    std::vector<TfrMemoView*> memos;
    for (TfrMemoView* memo : row)
        if (memo) memos.push_back(memo);
    // A memo holding '[' shows a variable and gets need 0, so it neither grows nor sets the scale.
    auto isCaption = [](const TfrMemoView& memo) { return !memo.text().contains(QLatin1Char('[')); };
    auto need = [](const TfrMemoView& memo, const TfrFont& font) {
        double widest = 0;
        for (const QString& line : memo.lines()) widest = std::max(widest, frtext::textWidth(font, line));
        return widest + 2 * TfrMemoView::kGapX;
    };
    std::vector<TRowBox> boxes;
    for (TfrMemoView* memo : memos)
        boxes.push_back({memo->x(), memo->width(), isCaption(*memo) ? need(*memo, memo->font()) : 0.0});
    const TRowFit fit = fitRow(boxes, limit);
    // A scale of 1 means the boxes could grow, so only bounds change and the fonts are left alone.
    if (fit.scale >= 1) {
        for (std::size_t i = 0; i < memos.size(); ++i)
            memos[i]->setBounds(fit.x[i], memos[i]->y(), fit.width[i], memos[i]->height());
        return;
    }
    // One size for the whole row: the largest half point at which every
    // caption fits, from the scale down.
    double size = 1e9;
    for (TfrMemoView* memo : memos) size = std::min(size, memo->font().size);
    // It starts from the row's smallest font: 10 pt at scale 0.714 gives floor(14.28)/2 = 7 pt,
    // never under minimumPoints.
    size = std::max(minimumPoints, std::floor(size * fit.scale * 2) / 2);
    auto fitsAt = [&](double points) {
        for (TfrMemoView* memo : memos) {
            if (!isCaption(*memo)) continue;
            TfrFont font = memo->font();
            font.size = points;
            if (need(*memo, font) > memo->width()) return false;
        }
        return true;
    };
    while (size - 0.5 >= minimumPoints && !fitsAt(size)) size -= 0.5;
    for (TfrMemoView* memo : memos) {
        TfrFont font = memo->font();
        font.size = size;
        memo->setFont(font);
    }
}

TBox boxAboveCaption(const TBox& picture, const TBox& caption)
{
    // The caption must overlap the picture horizontally and have its top strictly inside the
    // picture's height. A picture at y 100 with height 80 and a caption at y 150 give a height of
    // 50.
    const bool across = caption.x < picture.x + picture.width && caption.x + caption.width > picture.x;
    const bool lower = caption.y > picture.y && caption.y < picture.y + picture.height;
    if (!across || !lower) return picture;
    return {picture.x, picture.y, picture.width, caption.y - picture.y};
}

void TLetterheadPictures::load()
{
    // Without a database both paths are empty, so every template picture stays as it is.
    logoPath = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/logo")) : QString();
    signPath = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/sign")) : QString();
    const std::string flag = ErgoDatabase ? ErgoDatabase->getConfig("institution/printSign") : std::string();
    // The signature is printed only when the setting starts with '1'.
    printSign = !flag.empty() && flag[0] == '1';
    warnings.clear();
    logo.clear();
    sign.clear();
    if (!logoPath.isEmpty())
        logo = readPicture(logoPath, "Advertencia: no se pudo abrir el archivo con el logo de la institución: ", warnings);
    if (printSign && !signPath.isEmpty())
        sign = readPicture(signPath, "Advertencia: no se pudo abrir el archivo con la imagen de la rúbrica: ", warnings);
}

void TLetterheadPictures::warnOnce()
{
    // The list is cleared, so a second call shows nothing until load runs again.
    if (!warnings.isEmpty()) messages::inform(warnings.join(QLatin1Char('\n')));
    warnings.clear();
}

bool TLetterheadPictures::fill(TfrView& view) const
{
    auto* picture = dynamic_cast<TfrPictureView*>(&view);
    if (!picture) return false;
    const QString& name = view.name();
    const bool isLogo = name == QLatin1String("PictureLogo") || name == QLatin1String("CardLogo");
    const bool isSign = name == QLatin1String("PictureSign");
    if (!isLogo && !isSign) return false;
    // A signature turned off is hidden even when a file is set.
    if (isSign && !printSign) {
        view.setVisible(false);
        return true;
    }
    const QString& path = isLogo ? logoPath : signPath;
    const QByteArray& bytes = isLogo ? logo : sign;
    if (path.isEmpty()) return true;  // the template's own picture stays
    // A path that is set but could not be read hides the picture rather than leaving the
    // template's picture in place.
    if (bytes.isEmpty()) {
        view.setVisible(false);
        return true;
    }
    picture->setPictureData(bytes);
    view.setVisible(true);
    return true;
}

std::string reportLanguage()
{
    const std::string wanted = ErgoDatabase ? ErgoDatabase->getConfig("language/report") : std::string();
    return wanted.empty() ? i18n::language() : wanted;
}

void prepareAside(TfrReport& report)
{
    // Read here: the settings are the interface's to read.
    const std::string language = reportLanguage();
    // The texts go to this thread read, ready to be laid out as far as the
    // sheet it draws.
    QThread* const drawing = QThread::currentThread();
    workAside([&report, &language, drawing] {
        // The report language and domain are set inside the task, on the thread that prepares the
        // report.
        const i18n::TThreadLanguage inReportLanguage(language, i18n::kDomainErgoReport);
        try {
            report.prepareReport();
        } catch (...) {
            report.releaseLayouts();
            throw;
        }
        report.releaseLayouts(drawing);
    });
}

// The current language and domain are saved before the switch, so the destructor can put them
// back.
TReportLanguage::TReportLanguage() : language(i18n::language()), domain(i18n::textDomain())
{
    i18n::setLanguage(reportLanguage());
    i18n::setTextDomain(i18n::kDomainErgoReport);
}

TReportLanguage::~TReportLanguage()
{
    i18n::setTextDomain(domain);
    i18n::setLanguage(language);
}

}  // namespace reportforms
