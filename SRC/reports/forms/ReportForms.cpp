#include "reports/forms/ReportForms.h"

#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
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

#include <algorithm>

void registerReportViewOfStudyWindow();

static void initReportTemplates()
{
    Q_INIT_RESOURCE(ReportTemplates);
}

namespace reportforms {

void registerReportForms()
{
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
    static const bool ready = [] {
        registerReportForms();
        return true;
    }();
    (void)ready;
    auto report = std::make_unique<TfrReport>();
    report->loadFromFile(QStringLiteral(":/reports/%1.json").arg(QLatin1String(name)));
    return report;
}

TfrView* replaceMemoByView(TfrReport& report, int pageIndex, const QString& memoName, const QString& className,
                           const QString& newName)
{
    TfrView* memo = report.findObject(memoName);
    TfrPage* page = report.page(pageIndex);
    if (!memo || !page) return nullptr;
    memo->setVisible(false);
    std::unique_ptr<TfrView> view = frCreateObject(TfrView::kTypeAddIn, className);
    view->setName(newName);
    view->setBand(memo->band());
    view->setBounds(memo->x(), memo->y(), memo->width(), memo->height());
    view->setFrame(memo->frame());
    return page->addObject(std::move(view));
}

namespace {

QByteArray readPicture(const QString& path, const char* warning, QStringList& warnings)
{
    QFile file(path);
    QByteArray bytes;
    if (file.open(QIODevice::ReadOnly)) bytes = file.readAll();
    if (bytes.isEmpty() || QImage::fromData(bytes).isNull()) {
        warnings << qtr(warning) + path;
        return {};
    }
    return bytes;
}

}  // namespace

void fitFontToWidth(TfrMemoView& memo, const QStringList& lines, double minimumPoints)
{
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

void TLetterheadPictures::load()
{
    logoPath = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/logo")) : QString();
    signPath = ErgoDatabase ? toQ(ErgoDatabase->getConfig("institution/sign")) : QString();
    const std::string flag = ErgoDatabase ? ErgoDatabase->getConfig("institution/printSign") : std::string();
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
    if (isSign && !printSign) {
        view.setVisible(false);
        return true;
    }
    const QString& path = isLogo ? logoPath : signPath;
    const QByteArray& bytes = isLogo ? logo : sign;
    if (path.isEmpty()) return true;  // the template's own picture stays
    if (bytes.isEmpty()) {
        view.setVisible(false);
        return true;
    }
    picture->setPictureData(bytes);
    view.setVisible(true);
    return true;
}

TReportLanguage::TReportLanguage() : language(i18n::language()), domain(i18n::textDomain())
{
    const std::string wanted = ErgoDatabase ? ErgoDatabase->getConfig("language/report") : std::string();
    if (!wanted.empty()) i18n::setLanguage(wanted);
    i18n::setTextDomain(i18n::kDomainErgoReport);
}

TReportLanguage::~TReportLanguage()
{
    i18n::setTextDomain(domain);
    i18n::setLanguage(language);
}

}  // namespace reportforms
