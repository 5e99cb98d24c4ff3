#include "reports/forms/TFrameReportView.h"

#include "displays/TLinearEcgDisplay.h"
#include "review/TFormStudy.h"
#include "review/TFrameECGView.h"

#include "engine/TErgoProtocol.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/FileFolders.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "reports/engine/TfrPreview.h"
#include "reports/engine/TfrPrinting.h"
#include "reports/engine/TfrReport.h"
#include "reports/forms/PreviewIcons.h"
#include "reports/forms/ReportForms.h"
#include "reports/forms/TFormEcgReport.h"
#include "reports/forms/TFormErgoReport.h"
#include "reports/forms/TFormReportDataEditor.h"
#include "reports/forms/TFormReportOptions.h"
#include "reports/pdf/TfrPDFExportFilter2.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoReportData.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <exception>
#include <utility>

namespace {

// Letters the letterhead list shows at the least.
constexpr int kHeadingMinimumLetters = 12;

}  // namespace

void registerReportViewOfStudyWindow()
{
    studyviews::registerView("report", [](QWidget* owner, TErgoStudy* study) { return new TFrameReportView(owner, study); });
}

TFrameReportView::TFrameReportView(QWidget* owner, TErgoStudy* reported) : TFrameStudyView(owner, reported)
{
    setObjectName(QStringLiteral("FrameReportView"));
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar1"));
    layout->addWidget(bar);
    lbPreparing = new QLabel(this);
    lbPreparing->setObjectName(QStringLiteral("lbPreparing"));
    lbPreparing->setContentsMargins(6, 3, 6, 3);
    lbPreparing->hide();
    layout->addWidget(lbPreparing);
    lbSaved = new QLabel(this);
    lbSaved->setObjectName(QStringLiteral("lbSaved"));
    lbSaved->setContentsMargins(6, 3, 6, 3);
    lbSaved->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbSaved->hide();
    layout->addWidget(lbSaved);
    frPreview = new TfrPreview(this);
    frPreview->setObjectName(QStringLiteral("frPreview"));
    layout->addWidget(frPreview, 1);

    auto action = [&](QAction*& target, const char* name, QKeySequence key = {}) {
        target = new QAction(this);
        target->setObjectName(QLatin1String(name));
        if (!key.isEmpty()) target->setShortcut(key);
        target->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        addAction(target);
        return target;
    };
    connect(action(ActionOnePage, "ActionOnePage"), &QAction::triggered, frPreview, &TfrPreview::wholePage);
    connect(action(ActionPageWidth, "ActionPageWidth"), &QAction::triggered, frPreview, &TfrPreview::pageWidth);
    connect(action(ActionZoomOriginal, "ActionZoomOriginal"), &QAction::triggered, this, [this] { frPreview->setZoom(100); });
    connect(action(ActionTwoPages, "ActionTwoPages"), &QAction::triggered, frPreview, &TfrPreview::twoPages);
    connect(action(ActionZoomIn, "ActionZoomIn"), &QAction::triggered, this, [this] {
        const double next = zoomInFrom(frPreview->zoom());
        if (next > 0) frPreview->setZoom(next);
    });
    connect(action(ActionZoomOut, "ActionZoomOut"), &QAction::triggered, this, [this] {
        const double next = zoomOutFrom(frPreview->zoom());
        if (next > 0) frPreview->setZoom(next);
    });
    connect(action(ActionFirst, "ActionFirst", QKeySequence(Qt::Key_Home)), &QAction::triggered, frPreview, &TfrPreview::first);
    connect(action(ActionPrev, "ActionPrev", QKeySequence(Qt::Key_PageUp)), &QAction::triggered, frPreview, &TfrPreview::prev);
    connect(action(ActionNext, "ActionNext", QKeySequence(Qt::Key_PageDown)), &QAction::triggered, frPreview, &TfrPreview::next);
    connect(action(ActionLast, "ActionLast", QKeySequence(Qt::Key_End)), &QAction::triggered, frPreview, &TfrPreview::last);
    connect(action(ActionEdit, "ActionEdit"), &QAction::triggered, this, &TFrameReportView::ActionEditExecute);
    connect(action(ActionOptions, "ActionOptions"), &QAction::triggered, this, &TFrameReportView::ActionOptionsExecute);
    connect(action(ActionPrint, "ActionPrint"), &QAction::triggered, this, &TFrameReportView::printReport);
    connect(action(ActionSave, "ActionSave"), &QAction::triggered, this, &TFrameReportView::saveReport);
    connect(action(ActionUpdate, "ActionUpdate"), &QAction::triggered, this, &TFrameReportView::refresh);
    connect(action(ActionCard, "ActionCard"), &QAction::triggered, this, &TFrameReportView::refresh);
    ActionCard->setCheckable(true);

    using previewicons::TKind;
    const std::pair<QAction*, TKind> pictures[] = {
        {ActionOnePage, TKind::OnePage}, {ActionPageWidth, TKind::PageWidth}, {ActionZoomOriginal, TKind::ZoomOriginal},
        {ActionTwoPages, TKind::TwoPages}, {ActionZoomIn, TKind::ZoomIn},      {ActionZoomOut, TKind::ZoomOut},
        {ActionFirst, TKind::First},       {ActionPrev, TKind::Prev},           {ActionNext, TKind::Next},
        {ActionLast, TKind::Last}};
    // The commands keep their captions; the page, zoom and paging buttons
    // show pictures, their captions as hints.
    for (const auto& [a, kind] : pictures) a->setIcon(previewicons::icon(kind));
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* a : {ActionOnePage, ActionPageWidth, ActionZoomOriginal, ActionTwoPages}) bar->addAction(a);
    bar->addSeparator();
    bar->addAction(ActionZoomIn);
    bar->addAction(ActionZoomOut);
    bar->addSeparator();
    for (QAction* a : {ActionFirst, ActionPrev, ActionNext, ActionLast}) bar->addAction(a);
    bar->addSeparator();
    bar->addAction(ActionEdit);
    bar->addAction(ActionOptions);
    bar->addSeparator();
    bar->addAction(ActionPrint);
    bar->addAction(ActionSave);
    bar->addSeparator();
    tbCard = new QToolButton(bar);
    tbCard->setObjectName(QStringLiteral("tbCard"));
    tbCard->setDefaultAction(ActionCard);
    tbUpdate = new QToolButton(bar);
    tbUpdate->setObjectName(QStringLiteral("tbUpdate"));
    tbUpdate->setDefaultAction(ActionUpdate);
    bar->addWidget(tbCard)->setVisible(isEcgStudy());
    bar->addWidget(tbUpdate)->setVisible(isEcgStudy());
    bar->addSeparator();
    // The label and its list are one item of the bar: when the bar runs out
    // of room they go to its overflow together, never the label alone. The
    // list is as wide as its longest letterhead, at least a short name, so
    // the whole bar fits a full-width window in every language.
    auto* heading = new QWidget(bar);
    heading->setObjectName(QStringLiteral("headingBox"));
    auto* headingLayout = new QHBoxLayout(heading);
    headingLayout->setContentsMargins(0, 0, 0, 0);
    lbHeading = new QLabel(heading);
    lbHeading->setObjectName(QStringLiteral("lbHeading"));
    headingLayout->addWidget(lbHeading);
    cbHeadings = new QComboBox(heading);
    cbHeadings->setObjectName(QStringLiteral("cbHeadings"));
    cbHeadings->setFocusPolicy(Qt::NoFocus);
    cbHeadings->setMinimumContentsLength(kHeadingMinimumLetters);
    cbHeadings->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    headingLayout->addWidget(cbHeadings);
    bar->addWidget(heading);
    connect(cbHeadings, &QComboBox::currentIndexChanged, this, [this] {
        if (!fillingHeadings) ActionHeadingExecute();
    });
    // The preview's context menu: the page modes, the editors, print and save.
    frPreview->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto separator = [this] {
        auto* line = new QAction(this);
        line->setSeparator(true);
        return line;
    };
    frPreview->addActions({ActionOnePage, ActionPageWidth, ActionZoomOriginal, ActionTwoPages, separator(), ActionEdit,
                           ActionOptions, separator(), ActionPrint, ActionSave});
    // The keypad's plus and minus zoom only while the focus is inside the
    // view, so the keys reach other controls otherwise.
    focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        const bool inside = now && (now == this || isAncestorOf(now));
        ActionZoomIn->setShortcut(inside ? QKeySequence(Qt::KeypadModifier | Qt::Key_Plus) : QKeySequence());
        ActionZoomOut->setShortcut(inside ? QKeySequence(Qt::KeypadModifier | Qt::Key_Minus) : QKeySequence());
    });
    ActionOptions->setEnabled(!isEcgStudy());
    ActionEdit->setVisible(!isEcgStudy());
    retranslate();
}

TFrameReportView::~TFrameReportView()
{
    // The base widget's destruction moves the focus away and the application
    // reports it; by then this is no report view any more.
    disconnect(focusWatch);
    frPreview->setReport(nullptr);
}

bool TFrameReportView::isEcgStudy() const
{
    return study && study->protocol && study->protocol->getType() == TErgoProtocol::ECG;
}

void TFrameReportView::retranslate()
{
    struct TText {
        QAction* action;
        const char* caption;
        const char* hint;
    };
    const TText texts[] = {{ActionFirst, "Primera página", "Primera página"},
                           {ActionLast, "Última página", "Última página"},
                           {ActionPrev, "Página anterior", "Página anterior"},
                           {ActionNext, "Página siguiente", "Página siguiente"},
                           {ActionZoomIn, "Más zoom", "Más zoom"},
                           {ActionZoomOut, "Menos zoom", "Menos zoom"},
                           {ActionOnePage, "Página completa", "Página completa"},
                           {ActionPageWidth, "Ancho de página", "Ancho de página"},
                           {ActionZoomOriginal, "Tamaño original", "Tamaño original"},
                           {ActionTwoPages, "Dos páginas", "Dos páginas"},
                           {ActionPrint, "Imprimir", "Imprimir informe"},
                           {ActionSave, "Guardar", "Guardar informe"},
                           {ActionEdit, "Modificar datos", "Modificar datos del informe"},
                           {ActionOptions, "Opciones avanzadas", "Opciones avanzadas de informe"},
                           {ActionUpdate, "Actualizar", "Actualizar reporte"},
                           {ActionCard, "Tarjeta", "Ver Tarjeta"}};
    for (const TText& t : texts) {
        t.action->setText(qtr(t.caption));
        t.action->setToolTip(qtr(t.hint));
    }
    lbHeading->setText(qtr("Encabezado: "));
    lbPreparing->setText(saving ? qtr("Guardando el informe…") : qtr("Preparando el informe…"));
    if (!savedTo.isEmpty()) lbSaved->setText(qtr("Informe guardado en %1").arg(QDir::toNativeSeparators(savedTo)));
}

double TFrameReportView::zoomInFrom(double percent)
{
    for (double step : {10.0, 25.0, 50.0, 75.0, 100.0, 150.0, 200.0})
        if (step > percent + 1e-9) return step;
    return 0;
}

double TFrameReportView::zoomOutFrom(double percent)
{
    for (double step : {200.0, 150.0, 100.0, 75.0, 50.0, 25.0, 10.0})
        if (step < percent - 1e-9) return step;
    return 0;
}

void TFrameReportView::setSelectedBeatId(int id)
{
    if (id != selectedBeatId) selectedBeatId = id;
}

void TFrameReportView::beforeShow()
{
    fillingHeadings = true;
    cbHeadings->clear();
    const std::string current = ErgoDatabase ? ErgoDatabase->getConfig("institution/name") : std::string();
    int selected = -1;
    if (ErgoDatabase) {
        for (const HeadingData& heading : ErgoDatabase->headings) {
            if (heading.name == current && selected < 0) selected = cbHeadings->count();
            cbHeadings->addItem(toQ(heading.name));
        }
    }
    cbHeadings->setCurrentIndex(selected);
    fillingHeadings = false;
}

double TFrameReportView::currentEcgStripStart() const
{
    // The printed strip starts where the operator's ECG strip stands in the
    // study window this view belongs to.
    for (QWidget* w = parentWidget(); w != nullptr; w = w->parentWidget()) {
        if (auto* window = qobject_cast<TFormStudy*>(w)) {
            if (auto* ecg = dynamic_cast<TFrameECGView*>(window->view("ecg")); ecg && ecg->ecgDisplay)
                return ecg->ecgDisplay->startTime;
            break;
        }
    }
    return ecgStripStart;
}

void TFrameReportView::refresh()
{
    lastPage = frPreview->currentPage();
    savedTo.clear();
    lbSaved->hide();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A long report (a conclusion of many pages) takes seconds to lay out:
    // it is prepared aside while the screen keeps painting and says so.
    lbPreparing->show();
    // The new report is built aside: a build that fails leaves the shown
    // report, and the one that save and print use, as it was.
    std::unique_ptr<TFormErgoReport> newErgo;
    std::unique_ptr<TFormEcgReport> newEcg;
    TfrReport* built = nullptr;
    QString failure;
    try {
        if (isEcgStudy()) {
            newEcg = std::make_unique<TFormEcgReport>();
            newEcg->stripStartTime = currentEcgStripStart();
            newEcg->buildReport(study);
            if (!ActionCard->isChecked()) newEcg->report->deletePage(1);
            reportforms::prepareAside(*newEcg->report);
            built = newEcg->report;
        } else {
            newErgo = std::make_unique<TFormErgoReport>();
            newErgo->adaptReport(study);
            reportforms::prepareAside(*newErgo->report);
            built = newErgo->report;
        }
    } catch (const std::exception& error) {
        failure = qtr("Error durante generación del informe: ") + QString::fromUtf8(error.what());
    } catch (...) {
        failure = qtr("Error no identificado durante generación del informe");
    }
    lbPreparing->hide();
    QApplication::restoreOverrideCursor();
    if (!failure.isEmpty()) {
        messages::inform(this, failure);
        return;
    }
    report = built;
    preparedLanguage = reportforms::reportLanguage();
    frPreview->setReport(report);
    if (newErgo) frPreview->setCurrentPage(lastPage);
    else frPreview->setCurrentPage(0);
    // The preview shows the new pages: the previous report can go.
    ergoForm = std::move(newErgo);
    ecgForm = std::move(newEcg);
}

namespace {

QString patientOf(TErgoStudy* study)
{
    const std::string surname = study ? study->demographics["patient/surname"] : std::string();
    const std::string name = study ? study->demographics["patient/name"] : std::string();
    return joinedNames({toQ(surname), toQ(name)});
}

QString reportWords()
{
    return QStringLiteral(" - ") + qtr("Informe Zurizarozu");
}

}  // namespace

QString TFrameReportView::proposedFileName() const
{
    const QString patient = patientOf(study);
    return patient.isEmpty() ? qtr("Informe Zurizarozu") : patient + reportWords();
}

QString TFrameReportView::proposedFileName(const QString& folder) const
{
    // A study without names is named by its words alone, not " - ..." .
    const QString patient = patientOf(study);
    if (patient.isEmpty()) return filefolders::fittedName(qtr("Informe Zurizarozu"), QStringLiteral(".pdf"), folder);
    return filefolders::fittedName(patient, reportWords() + QStringLiteral(".pdf"), folder);
}

bool TFrameReportView::saveReportTo(const QString& fileName)
{
    if (!report || report->preparedPageCount() == 0) return false;
    // Writing a report of a few pages takes seconds on a busy machine: it is
    // written aside while the screen keeps painting and says so.
    savedTo.clear();
    lbSaved->hide();
    saving = true;
    retranslate();
    lbPreparing->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QString failure;
    try {
        // The very pages the preview shows, in the language they were
        // prepared in.
        exportReportToPdfAside(*report, fileName);
    } catch (const EWriteError& error) {
        failure = writeFailureText(error);
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    QApplication::restoreOverrideCursor();
    saving = false;
    lbPreparing->hide();
    retranslate();
    if (!failure.isEmpty()) {
        messages::error(this, qtr("Error durante generación del informe: ") + failure);
        return false;
    }
    // Where the file went, until the report is saved or prepared again.
    savedTo = fileName;
    retranslate();
    lbSaved->show();
    return true;
}

void TFrameReportView::saveReport()
{
    if (!report) return;
    QFileDialog dialog(this);
    dialog.setObjectName(QStringLiteral("SaveDialog1"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setNameFilter(qtr("Archivos Adobe PDF (*.pdf)"));
    const QString folder = filefolders::startFolder("Reports");
    dialog.setDirectory(folder);
    dialog.selectFile(proposedFileName(folder));
    if (dialogs::run(dialog) != QDialog::Accepted) return;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty()) return;
    filefolders::remember("Reports", files.first());
    saveReportTo(files.first());
}

QString TFrameReportView::printJobName() const
{
    // The report's own words, as its pages and its title say them, after
    // the patient's names that there are, one blank between them: a print
    // queue shows a doubled blank as a gap in the name.
    const QString what = QString::fromUtf8(i18n::translateTo(preparedLanguage, i18n::kDomainDefault, "Informe Zurizarozu"));
    QStringList names;
    for (const char* key : {"patient/surname", "patient/name"}) {
        const QString name = study ? toQ(study->demographics[key]).trimmed() : QString();
        if (!name.isEmpty()) names << name;
    }
    return names.isEmpty() ? what : names.join(QLatin1Char(' ')) + QStringLiteral(" - ") + what;
}

void TFrameReportView::printReport()
{
    if (!report) return;
    // Named in the print queue as its saved file is: the patient and what it
    // is, in the language the report is written in.
    frprint::printWithDialog(*report, this, printJobName());
}

void TFrameReportView::ActionHeadingExecute()
{
    const int index = cbHeadings->currentIndex();
    if (!ErgoDatabase || index < 0 || index >= static_cast<int>(ErgoDatabase->headings.size())) return;
    const HeadingData& h = ErgoDatabase->headings[static_cast<std::size_t>(index)];
    // One write of the settings file: the letterhead in use is never half
    // the old one and half the new.
    if (!messages::carryOut(this, [&h] {
            ErgoDatabase->setConfigs({{"institution/name", h.name},
                                      {"institution/department", h.department},
                                      {"institution/data[0]", h.data0},
                                      {"institution/data[1]", h.data1},
                                      {"institution/logo", h.logo},
                                      {"institution/sign", h.sign},
                                      {"institution/printSign", h.printSign}});
        })) {
        // The list shows again the letterhead still in use.
        beforeShow();
        return;
    }
    refresh();
}

void TFrameReportView::ActionEditExecute()
{
    // A study that may not be changed says so before the operator types.
    if (study && !messages::carryOut(this, [this] { study->refuseChange(); })) return;
    TFormReportDataEditor editor(this);
    editor.setStudy(study);
    if (dialogs::run(editor) == QDialog::Accepted) refresh();
}

void TFrameReportView::ActionOptionsExecute()
{
    if (study && !messages::carryOut(this, [this] { study->refuseChange(); })) return;
    TFormReportOptions options(this);
    options.enableOptions(!isEcgStudy());
    options.setReportData(study->reportData);
    if (dialogs::run(options) == QDialog::Accepted) refresh();
}
