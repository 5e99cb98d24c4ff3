#include "app/TFormImport.h"

#include "app/FileChoice.h"
#include "app/ScreenSettings.h"
#include "platform/base/DiskFull.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/ItemViews.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "platform/xml/TXmlDocument.h"
#include "review/StudyDates.h"
#include "study/StudyFiles.h"
#include "study/TErgoDatabase.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <string>
#include <string_view>

namespace {

constexpr const char* kSection = "FormImport";
constexpr const char* kLastLocation = "LastLocation";

int studyCount(TErgoDatabase& db)
{
    int n = 0;
    StudySummary s;
    for (bool found = db.getFirstStudy(&s); found; found = db.getNextStudy(&s)) ++n;
    return n;
}

}  // namespace

TFormImport::TFormImport(QWidget* owner) : QDialog(owner)
{
    setObjectName("FormImport");
    resize(463, 280);
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    btSearch = new QPushButton(this);
    btSearch->setObjectName("btSearch");
    btSearch->setAutoDefault(false);
    labelImportDir = new QLabel(this);
    labelImportDir->setObjectName("labelImportDir");
    QFont bold = labelImportDir->font();
    bold.setBold(true);
    labelImportDir->setFont(bold);
    labelImportDir->setText("------------------");
    top->addWidget(btSearch);
    top->addWidget(labelImportDir, 1);
    layout->addLayout(top);
    fileList = new QTreeWidget(this);
    fileList->setObjectName("fileList");
    fileList->setRootIsDecorated(false);
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fileList->setSelectionBehavior(QAbstractItemView::SelectRows);
    fileList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fileList->setColumnCount(3);
    fileList->setColumnWidth(0, 100);
    fileList->setColumnWidth(1, 160);
    fileList->setColumnWidth(2, 120);
    layout->addWidget(fileList, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btImport = new QPushButton(this);
    btImport->setObjectName("btImport");
    btImport->setDefault(true);
    btClose = new QPushButton(this);
    btClose->setObjectName("btClose");
    btClose->setAutoDefault(false);
    buttons->addWidget(btImport);
    buttons->addWidget(btClose);
    layout->addLayout(buttons);
    FolderDialog = filechoice::makeDialog(this, "FolderDialog");
    FolderDialog->setFileMode(QFileDialog::Directory);
    FolderDialog->setOption(QFileDialog::ShowDirsOnly, true);

    connect(btSearch, &QPushButton::clicked, this, [this] { btSearchClick(); });
    connect(btImport, &QPushButton::clicked, this, [this] { btImportClick(); });
    connect(fileList, &QTreeWidget::itemDoubleClicked, this, [this] { btImportClick(); });
    connect(btClose, &QPushButton::clicked, this, &QDialog::reject);
    translate();
}

void TFormImport::translate()
{
    setWindowTitle(qtr("Importar grabaciones de Orvanta Zurizarozu 3"));
    btSearch->setText(qtr("Buscar archivos en..."));
    fileList->setHeaderLabels({qtr("Archivo"), qtr("Paciente"), qtr("Fecha/hora")});
    btImport->setText(qtr("Importar"));
    btClose->setText(qtr("Cerrar"));
    FolderDialog->setWindowTitle(qtr("Seleccione la carpeta con las grabaciones de Orvanta Vevavidevo"));
}

void TFormImport::showEvent(QShowEvent* event)
{
    translate();
    // A home folder stands in for the drive root of the original platform.
    folder = screensettings::read(kSection, kLastLocation, QDir::homePath());
    labelImportDir->setText(folder);
    scanFolder(folder);
    QDialog::showEvent(event);
}

void TFormImport::scanFolder(const QString& where)
{
    const TWaitCursor wait;
    folder = where;
    fileList->clear();
    const QDir dir(where);
    // Regular files only: a pipe or a device named like a recording, or a
    // link to one (which the listing keeps), would be waited on without end.
    const QFileInfoList files = dir.entryInfoList({"*.ecg"}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo& file : files) {
        if (!file.isFile()) continue;
        const std::string path = file.absoluteFilePath().toStdString();
        std::string header;
        studyfiles::TEcgHeaderListing listing;
        // A recording that cannot be read, or whose header does not parse, is
        // listed as such, so the operator knows it is there and was not
        // brought in; it cannot be chosen. An XML document of another kind is
        // no recording.
        QString damage;
        if (!studyfiles::readEcgHeaderText(path, header)) {
            damage = qtr("No se puede leer el archivo.");
        } else if (!studyfiles::parseEcgHeaderListing(header, listing)) {
            TXmlDocument other;
            if (other.loadText(header) && std::string_view(other.root().name()) != "ergoFile") continue;
            damage = qtr("La cabecera de la grabación está dañada.");
        }
        auto* item = new QTreeWidgetItem(fileList);
        item->setText(0, file.fileName());
        if (!damage.isEmpty()) {
            item->setText(1, damage);
            item->setFlags(item->flags() & ~(Qt::ItemIsSelectable | Qt::ItemIsEnabled));
            continue;
        }
        item->setText(1, QString::fromUtf8(listing.patient.c_str()));
        item->setText(2, studydates::dateTimeText(studydates::parse(listing.recordingDateTime.c_str())));
    }
    // What is said of a damaged recording, and a long name, read whole:
    // the columns widen to them and the dialog to its columns.
    itemviews::widenColumns(*fileList);
    itemviews::fitWidthToColumns(*fileList);
}

void TFormImport::btSearchClick()
{
    FolderDialog->setDirectory(folder);
    const QString chosen = filechoice::run(*FolderDialog);
    if (chosen.isEmpty()) return;
    labelImportDir->setText(chosen);
    scanFolder(chosen);
    screensettings::write(kSection, kLastLocation, chosen);
}

bool TFormImport::importRecording(const QString& pattern)
{
    const TWaitCursor wait;
    const int before = studyCount(*ErgoDatabase);
    try {
        ErgoDatabase->importStudyFiles(pattern.toUtf8().constData());
    } catch (const EWriteError& e) {
        messages::error(this, qtrc(kSection, "Error al cargar estudio de archivo: ") + writeFailureText(e));
        return false;
    } catch (const std::exception& e) {
        // The organizer's words speak of an archive; this window loads
        // from a folder. A recording refused is an error, shown as one.
        messages::error(this, qtrc(kSection, "Error al cargar estudio de archivo: ") + QString::fromUtf8(e.what()));
        return false;
    } catch (...) {
        messages::error(this, qtrc(kSection, "Error no especificado al cargar estudio de archivo"));
        return false;
    }
    // Whatever the database refuses it says; a study that came in shows in
    // the index.
    return studyCount(*ErgoDatabase) > before;
}

void TFormImport::btImportClick()
{
    QList<QTreeWidgetItem*> chosen;
    for (int i = 0; i < fileList->topLevelItemCount(); ++i) {
        if (fileList->topLevelItem(i)->isSelected()) chosen.append(fileList->topLevelItem(i));
    }
    if (chosen.isEmpty()) return;
    QString base = labelImportDir->text();
    if (!base.endsWith('/')) base += '/';
    lastImported = 0;
    lastFailed.clear();
    // What the import left out of a study, said of its recording.
    QString notes;
    for (QTreeWidgetItem* item : chosen) {
        const QString name = item->text(0);
        const QString pattern = base + QFileInfo(name).completeBaseName() + ".*";
        if (importRecording(pattern)) {
            ++lastImported;
        } else {
            lastFailed.append(name);
        }
        for (const std::string& note : ErgoDatabase->lastImportNotes) {
            notes += "\n" + name + ": " + QString::fromStdString(note);
        }
        item->setSelected(false);
    }
    // Never "imported" after a failure: the operator learns how many came
    // in and which did not.
    QString text = lastFailed.isEmpty() ? qtr("Los estudios han sido importados") + "\n" : QString();
    text += qtr("Estudios importados: %1").arg(lastImported);
    if (!lastFailed.isEmpty()) text += "\n" + qtr("No se pudieron importar: %1").arg(lastFailed.join(", "));
    messages::inform(this, text + notes);
    fileList->setFocus();
}
