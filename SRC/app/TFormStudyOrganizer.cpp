/*
 * Lists the studies read from the shared ErgoDatabase in a sortable, multi-select table, and lets
 * the operator delete the selected studies, save them into one zip archive, or restore studies
 * from an archive. Each operation starts from a QAction, which both its button and the list's
 * context menu trigger, and actionsUpdate enables deleting and saving only while rows are
 * selected. The rows read from the database are kept in rows, so sorting reorders them and refills
 * the table without reading again. Deleting and restoring end by calling fillStudyList, and
 * restoring reports through the database's lastRestore record, which restoreText and
 * restoreFailureText turn into the messages shown.
 */
#include "app/TFormStudyOrganizer.h"

#include "app/FileChoice.h"
#include "app/FormatText.h"
#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/FileFolders.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "review/StudyDates.h"
#include "study/TErgoDatabase.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Passed to studylist::fill on every refill; kRowColumn below maps these same fields, 1, 2, 3 and
// 5, to the list's columns 1 to 4.
const std::vector<int> kColumns = {1, 2, 3, 5};
// The organizer's columns in the shared row order (no type column).
const int kRowColumn[] = {0, 1, 2, 3, 5};

}  // namespace

// Builds the table, the three actions and both archive dialogs before connecting any signal, then
// calls translate and actionsUpdate so texts and enabled states are right before the first show.
TFormStudyOrganizer::TFormStudyOrganizer(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormStudyOrganizer");
    // Wide enough for the five columns beside the buttons.
    resize(700, 305);
    auto* layout = new QHBoxLayout(this);
    listStudies = new QTreeWidget(this);
    listStudies->setObjectName("listStudies");
    listStudies->setRootIsDecorated(false);
    listStudies->setUniformRowHeights(true);
    // Extended selection lets several studies be deleted or archived together; selectedIds and
    // ActionArchiveSaveExecute walk every selected row.
    listStudies->setSelectionMode(QAbstractItemView::ExtendedSelection);
    listStudies->setSelectionBehavior(QAbstractItemView::SelectRows);
    listStudies->setEditTriggers(QAbstractItemView::NoEditTriggers);
    listStudies->setColumnCount(5);
    const int widths[] = {70, 120, 120, 120, 80};
    for (int i = 0; i < 5; ++i) listStudies->setColumnWidth(i, widths[i]);
    // The actions added to the list below become its right-click menu, so the menu and the buttons
    // share one path.
    listStudies->setContextMenuPolicy(Qt::ActionsContextMenu);
    layout->addWidget(listStudies, 1);

    ActionDelete = new QAction(this);
    ActionDelete->setObjectName("ActionDelete");
    ActionArchiveSave = new QAction(this);
    ActionArchiveSave->setObjectName("ActionArchiveSave");
    ActionArchiveLoad = new QAction(this);
    ActionArchiveLoad->setObjectName("ActionArchiveLoad");
    listStudies->addActions({ActionDelete, ActionArchiveSave, ActionArchiveLoad});

    auto* buttons = new QVBoxLayout;
    auto button = [&](const char* name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        // Without this, a focused button could become the dialog default and Enter would press it,
        // for instance Delete.
        b->setAutoDefault(false);
        buttons->addWidget(b);
        return b;
    };
    btDelete = button("btDelete");
    btArchiveSave = button("btArchiveSave");
    btArchiveLoad = button("btArchiveLoad");
    buttons->addStretch(1);
    btClose = button("btClose");
    layout->addLayout(buttons);

    SaveDialog = filechoice::makeDialog(this, "SaveDialog", "Archives");
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setDefaultSuffix("zip");
    OpenDialog = filechoice::makeDialog(this, "OpenDialog", "Archives");
    OpenDialog->setAcceptMode(QFileDialog::AcceptOpen);
    OpenDialog->setFileMode(QFileDialog::ExistingFile);
    OpenDialog->setDefaultSuffix("zip");

    connect(ActionDelete, &QAction::triggered, this, [this] { ActionDeleteExecute(); });
    connect(ActionArchiveSave, &QAction::triggered, this, [this] { ActionArchiveSaveExecute(); });
    connect(ActionArchiveLoad, &QAction::triggered, this, [this] { ActionArchiveLoadExecute(); });
    // Buttons only trigger the actions, so each operation runs from the Execute methods alone.
    connect(btDelete, &QPushButton::clicked, ActionDelete, &QAction::trigger);
    connect(btArchiveSave, &QPushButton::clicked, ActionArchiveSave, &QAction::trigger);
    connect(btArchiveLoad, &QPushButton::clicked, ActionArchiveLoad, &QAction::trigger);
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    // Each selection change re-enables or disables deleting and saving.
    connect(listStudies, &QTreeWidget::itemSelectionChanged, this, [this] { actionsUpdate(); });
    connect(listStudies->header(), &QHeaderView::sectionClicked, this, [this](int c) { listStudiesColumnClick(c); });
    translate();
    actionsUpdate();
}

void TFormStudyOrganizer::translate()
{
    setWindowTitle(qtr("Organizador de estudios"));
    listStudies->setHeaderLabels({qtr("Estudio N°"), qtr("Apellido"), qtr("Nombre"), qtr("Fecha estudio"), qtr("Estado")});
    ActionDelete->setText(qtr("Eliminar"));
    ActionArchiveSave->setText(qtr("Guardar en archivo..."));
    ActionArchiveLoad->setText(qtr("Recuperar de archivo..."));
    btDelete->setText(ActionDelete->text());
    btArchiveSave->setText(ActionArchiveSave->text());
    btArchiveLoad->setText(ActionArchiveLoad->text());
    btClose->setText(qtr("Cerrar"));
    const QString filter = qtr("Estudios archivados (*.zip)");
    SaveDialog->setNameFilter(filter);
    OpenDialog->setNameFilter(filter);
}

void TFormStudyOrganizer::showEvent(QShowEvent* event)
{
    // Translated again on each show, so texts follow a language changed while the dialog was
    // hidden.
    translate();
    // A program that only reviews the folder shows it as the writer left it.
    ErgoDatabase->reloadIndexesAndFill([this] { fillStudyList(); });
    // Reset on each show: a later click on the number column finds sortColumn 0 and reverses the
    // direction to -1.
    sortColumn = 0;
    sortDirection = 1;
    listStudies->setFocus();
    QDialog::showEvent(event);
}

void TFormStudyOrganizer::fillStudyList()
{
    // Kept so a header click can sort and refill without reading the database again.
    rows = studylist::readRows(*ErgoDatabase, QString(), true);
    studylist::fill(*listStudies, rows, kColumns);
    actionsUpdate();
}

void TFormStudyOrganizer::listStudiesColumnClick(int column)
{
    // Clicking the same column twice flips 1 to -1 and back.
    if (column == sortColumn) {
        sortDirection = -sortDirection;
    } else {
        // A new column keeps the current direction rather than resetting it.
        sortColumn = column;
    }
    // Maps the clicked column to its field in the row order: clicking column 4 ("Estado") sorts on
    // field 5.
    if (column >= 0 && column < 5) studylist::sort(rows, kRowColumn[sortColumn], sortDirection);
    studylist::fill(*listStudies, rows, kColumns);
    actionsUpdate();
}

void TFormStudyOrganizer::actionsUpdate()
{
    // Restoring from an archive needs no selection, so its action and button are never disabled
    // here.
    const bool any = !listStudies->selectedItems().isEmpty();
    ActionDelete->setEnabled(any);
    ActionArchiveSave->setEnabled(any);
    btDelete->setEnabled(any);
    btArchiveSave->setEnabled(any);
}

std::vector<int> TFormStudyOrganizer::selectedIds() const
{
    std::vector<int> ids;
    for (int i = 0; i < listStudies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = listStudies->topLevelItem(i);
        // The study number is read back from column 0's text; the ids follow the list's display
        // order.
        if (item->isSelected()) ids.push_back(item->text(0).toInt());
    }
    return ids;
}

void TFormStudyOrganizer::ActionDeleteExecute()
{
    const std::vector<int> ids = selectedIds();
    if (ids.empty()) return;
    // Every selected study is checked before anything is deleted, so one open study cancels the
    // whole deletion.
    for (int id : ids) {
        if (ErgoDatabase->isStudyOpen(id)) {
            messages::inform(this, qtr("El estudio seleccionado se encuentra abierto en edición.\n"
                                 "Antes de eliminarlo debe cerrar la ventana correspondiente."));
            return;
        }
    }
    if (messages::ask(this, qtr("ATENCIÓN: se eliminará el ECG y todos los archivos\n"
                          "asociados al estudio seleccionado. ¿Desea eliminar este estudio?"),
                      messages::mbYes | messages::mbNo, qtr("Atención")) != messages::mbYes) {
        return;
    }
    // Deleting keeps the indexes current by itself. Rebuilding the patient
    // index from the recording headers here would drop every patient that
    // no header carries (patients of studies never recorded, imported ones).
    // The studies deleted before a failure are gone: the list shows so.
    messages::carryOut(this, [&ids] {
        for (int id : ids) ErgoDatabase->deleteStudy(id);
    });
    // Refilled after deleting, also after a failure, so the list shows which studies are gone.
    fillStudyList();
}

QString TFormStudyOrganizer::proposedArchiveName(const std::vector<std::pair<QString, QString>>& people,
                                                const QString& folder)
{
    const QString head = qtr("Archivo Vevavidevo");
    // More than three people add "_etc" before the extension, since only the first three are
    // named.
    const QString tail = QString(people.size() > 3 ? "_etc" : "") + ".zip";
    // A slash in a name never leads into another folder.
    auto dashed = [](QString text) { return text.replace(QLatin1Char('/'), QLatin1Char('-')); };
    QStringList names;
    // Each name is first name, a space, then surname, as the pairs are built in
    // ActionArchiveSaveExecute.
    for (size_t i = 0; i < people.size() && i < 3; ++i) names << dashed(people[i].first + " " + people[i].second);
    auto joined = [&head](const QStringList& parts) {
        QString name = head;
        for (const QString& part : parts) name += "_[" + part + "]";
        return name;
    };
    // Names too long for the folder's file system are shortened each to a
    // fair share of the room, so every person named keeps a part of the
    // name inside whole brackets; the shortest keep all of theirs, and a
    // first name gives way before the surname.
    const auto bytes = [](const QString& text) { return QFile::encodeName(text).size(); };
    // The bytes taken by the head and the empty "_[]" brackets, counted once so room measures the
    // names alone.
    const qsizetype frame = bytes(joined(QStringList(names.size(), QString())));
    qsizetype room = filefolders::nameRoom(tail, folder) - frame;
    // With no room left, or names that already fit, the names go unchanged to fittedName.
    if (room > 0 && bytes(joined(names)) - frame > room) {
        std::vector<int> order(names.size());
        for (int i = 0; i < names.size(); ++i) order[i] = i;
        // Shortest names first, so each gets its share before the longer ones split what is left.
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return bytes(names[a]) < bytes(names[b]); });
        for (size_t k = 0; k < order.size(); ++k) {
            // Example: room 30 and names of 10, 25 and 40 bytes: the 10-byte name fits its share
            // of 10 and is kept, leaving 20; the 25-byte one gets 20/2 = 10; the last gets the 10
            // still left.
            const qsizetype share = room / static_cast<qsizetype>(order.size() - k);
            const int i = order[k];
            const QString surname = " " + dashed(people[i].second);
            const QString first = filefolders::cutToBytes(dashed(people[i].first), share - bytes(surname));
            // Kept whole if it fits the share; otherwise the first name is cut to leave the whole
            // surname; when no first name is left, the whole name is cut to the share.
            names[i] = bytes(names[i]) <= share ? names[i]
                       : !first.isEmpty()       ? first + surname
                                                : filefolders::cutToBytes(names[i], share);
            room -= bytes(names[i]);
        }
    }
    // fittedName gets the last say on the length of the joined name with its tail in that folder.
    return filefolders::fittedName(joined(names), tail, folder);
}

void TFormStudyOrganizer::ActionArchiveSaveExecute()
{
    const std::vector<int> ids = selectedIds();
    if (ids.empty()) return;
    for (int id : ids) {
        if (ErgoDatabase->isStudyOpen(id)) {
            messages::inform(this, qtr("El estudio seleccionado se encuentra abierto en edición, ciérrelo y vuelva a intentar"));
            return;
        }
    }
    std::vector<std::string> numbers;
    std::vector<std::pair<QString, QString>> people;
    for (int i = 0; i < listStudies->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = listStudies->topLevelItem(i);
        if (!item->isSelected()) continue;
        numbers.push_back(item->text(0).toStdString());
        // First name from column 2, surname from column 1, matching the pairs proposedArchiveName
        // expects.
        people.emplace_back(item->text(2), item->text(1));
    }
    // The proposal is fitted to the folder the dialog currently shows.
    SaveDialog->selectFile(proposedArchiveName(people, SaveDialog->directory().absolutePath()));
    const QString file = filechoice::run(*SaveDialog);
    // An empty file name means the operator cancelled: nothing is archived.
    if (!file.isEmpty()) {
        const TWaitCursor wait;
        try {
            // The path goes to the database as UTF-8 bytes.
            ErgoDatabase->archiveStudies(numbers, file.toUtf8().constData());
            // One study gets the singular message; more get the count and the file.
            messages::inform(this, numbers.size() == 1
                                       ? formattext::fill(qtr("El estudio se guardó en el archivo %s"), {file})
                                       : qtr("Los %1 estudios se guardaron en el archivo %2").arg(numbers.size()).arg(file));
        } catch (const EWriteError& e) {
            // Caught ahead of std::exception so a write failure is told through writeFailureText.
            messages::error(this, qtr("Error al guardar estudio en archivo: ") + writeFailureText(e));
        } catch (const std::exception& e) {
            // A study's own file that would not open or read: which, and why.
            const std::string said = filefailure::text(e);
            messages::error(this, qtr("Error al guardar estudio en archivo: ") +
                                      QString::fromUtf8(said.empty() ? e.what() : said.c_str()));
        } catch (...) {
            messages::error(this, qtr("Error no especificado al guardar estudio en archivo"));
        }
    }
    // Clearing the selection, also after a cancel, disables deleting and saving again through
    // actionsUpdate.
    listStudies->clearSelection();
}

namespace {

// An archived study as the operator knows it: its patient and its test's
// date, else its number in the archive.
QString archivedStudy(const TRestoredStudy& study)
{
    // Patient and date are each added only when present.
    QStringList parts;
    if (!study.patient.empty()) parts << QString::fromStdString(study.patient);
    const QString date = studydates::dateTimeText(studydates::parse(study.studyDateTime.c_str()));
    if (!date.isEmpty()) parts << qtr("prueba del %1").arg(date);
    // With neither a patient nor a readable date, the study is named by its number inside the
    // archive.
    if (parts.isEmpty()) return qtr("estudio %1 del archivo").arg(study.archiveNumber);
    return parts.join(", ");
}

// What the operator can do about a fault: said in words, with the file
// classes' own text beneath.
QString faultText(TRestoreFault fault)
{
    switch (fault) {
    case TRestoreFault::DamagedArchive: return qtr("La copia de seguridad está dañada.");
    case TRestoreFault::UnreadableArchive: return qtr("No se puede leer el archivo.");
    case TRestoreFault::InvalidData: return qtr("Los datos del estudio no son válidos.");
    case TRestoreFault::NotReached: return qtr("La recuperación se detuvo antes de este estudio.");
    // Faults with no words here add nothing; their detail, if any, is told by beneath.
    default: return QString();
    }
}

QString beneath(const std::string& detail)
{
    // No detail gives an empty string, so callers can append it unconditionally.
    return detail.empty() ? QString() : "\n    (" + QString::fromStdString(detail) + ")";
}

// The studies brought in, each by its new number and patient, with what
// opening left out of it; only those with something to say when quiet.
QString restoredLines(const TRestoreReport& report, bool quiet)
{
    QString text;
    for (const TRestoredStudy& study : report.studies) {
        // A new number of 0 marks a study that was not brought in.
        if (study.newNumber == 0 || (quiet && study.notes.empty())) continue;
        text += "\n" + qtr("Recuperado con el número %1: %2")
                            .arg(study.newNumber)
                            .arg(study.patient.empty() ? QString("--") : QString::fromStdString(study.patient));
        for (const std::string& note : study.notes) text += "\n    " + QString::fromStdString(note);
    }
    return text;
}

}  // namespace

QString TFormStudyOrganizer::restoreText(const TRestoreReport& report, int lastNumber)
{
    // Every study that came in is said by its new number, not the last
    // alone: a backup of several studies gives several numbers.
    QStringList lines;
    for (const TRestoredStudy& study : report.studies)
        if (study.newNumber != 0) lines << qtr("Estudio recuperado con el número ") + QString::number(study.newNumber);
    // When the report names no restored study, the number restoreArchive returned is reported
    // instead.
    if (lines.isEmpty()) lines << qtr("Estudio recuperado con el número ") + QString::number(lastNumber);
    // Quiet: only restored studies with notes are listed again, under the numbered lines.
    return lines.join(QLatin1Char('\n')) + restoredLines(report, true);
}

QString TFormStudyOrganizer::restoreFailureText(const TRestoreReport& report, const std::string& failure)
{
    // What ended the restore, or that some studies (or all) were left out.
    QString text;
    // Decides, when no fault stopped the restore, between "none" and "not all".
    const bool noneCameIn = std::none_of(report.studies.begin(), report.studies.end(),
                                         [](const TRestoredStudy& study) { return study.newNumber != 0; });
    switch (report.stopped) {
    // A full disk is told by the folder that filled.
    case TRestoreFault::DiskFull: text = diskFullText(report.fullFolder); break;
    case TRestoreFault::DamagedArchive:
    case TRestoreFault::UnreadableArchive: text = faultText(report.stopped) + beneath(report.stopDetail); break;
    case TRestoreFault::None:
        text = noneCameIn ? qtr("no se recuperó ningún estudio.") : qtr("no se pudieron recuperar todos los estudios.");
        break;
    default:
        // A system error code with a folder is told as a write failure in that folder; otherwise
        // the report's detail, else the exception text passed in.
        if (report.stopError != 0 && !report.fullFolder.empty()) {
            text = writeFailureText(report.stopError, report.fullFolder);
        } else {
            text = QString::fromStdString(report.stopDetail.empty() ? failure : report.stopDetail);
        }
        break;
    }
    for (const TRestoredStudy& study : report.studies) {
        if (study.newNumber != 0) continue;
        text += "\n" + qtr("No se recuperó: %1.").arg(archivedStudy(study));
        const QString why = faultText(study.fault);
        if (!why.isEmpty()) text += " " + why;
        // The cause that stopped the restore is said once, above; a study
        // that failed while the restore went on says its own.
        const bool saidAbove = study.fault == TRestoreFault::DiskFull ||
                               (study.fault == TRestoreFault::Failed && study.detail == report.stopDetail);
        // Example: a study with fault Failed and the same detail as stopDetail adds no detail
        // line, since the heading already said it.
        if (!saidAbove) text += beneath(study.detail);
    }
    // Not quiet: every restored study is listed with all its notes.
    return text + restoredLines(report, false);
}

void TFormStudyOrganizer::ActionArchiveLoadExecute()
{
    const QString file = filechoice::run(*OpenDialog);
    if (file.isEmpty()) return;
    const TWaitCursor wait;
    try {
        const int id = ErgoDatabase->restoreArchive(file.toUtf8().constData());
        // Read after restoreArchive, so lastRestore describes this restore.
        messages::inform(this, restoreText(ErgoDatabase->lastRestore, id));
    } catch (const std::exception& e) {
        messages::error(this, qtr("Error al cargar estudio de archivo: ") +
                                  restoreFailureText(ErgoDatabase->lastRestore, e.what()));
    } catch (...) {
        messages::error(this, qtr("Error no especificado al cargar estudio de archivo"));
    }
    // Refilled also after a failure, since studies restored before it stay in the store.
    fillStudyList();
}
