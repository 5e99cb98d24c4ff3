// The seams every window talks through: colours kept as the product stores
// them, the message service and the dialog runner that tests script, and
// the language of the toolkit's own dialogs.
#include "platform/qt/Colors.h"
#include "platform/qt/FileFolders.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/QtStartup.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "support/TempDir.h"
#include "support/qt/TScriptedDialogs.h"
#include "support/qt/TScriptedMessages.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QFontMetrics>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

TEST(Colors, storedValuesAreBlueGreenRed)
{
    struct TCase {
        int stored;
        QColor color;
    };
    const TCase cases[] = {{clRed, QColor(255, 0, 0)},   {clBlue, QColor(0, 0, 255)},
                           {clLime, QColor(0, 255, 0)},  {clNavy, QColor(0, 0, 128)},
                           {0x00336699, QColor(0x99, 0x66, 0x33)}};
    for (const TCase& c : cases) {
        EXPECT_EQ(toQColor(c.stored), c.color) << std::hex << c.stored;
        EXPECT_EQ(toColorValue(c.color), c.stored) << std::hex << c.stored;
    }
}

TEST(Messages, scriptedServiceAnswersInOrderAndRecordsTexts)
{
    TScriptedMessages script;
    script.answer(messages::mbNo);
    EXPECT_EQ(messages::ask("¿Desea finalizar el protocolo?"), messages::mbNo);
    // With nothing queued a question is answered Yes.
    EXPECT_EQ(messages::ask("¿Seguro?"), messages::mbYes);
    messages::warn("Disco lleno");
    ASSERT_EQ(script.asked().size(), 3u);
    EXPECT_EQ(script.asked()[0].caption, "Atención");
    EXPECT_EQ(script.asked()[0].kind, messages::TKind::Confirmation);
    EXPECT_EQ(script.asked()[2].kind, messages::TKind::Warning);
    EXPECT_EQ(script.texts().last(), "Disco lleno");
}

// The program's own box is never narrower than its caption in a title bar.
// A title bar (the desktop's window manager draws it) centres the caption,
// bold, over the whole bar, so the caption needs the room of the bar's three
// buttons (each a square a line and a half high) on both sides: the print
// dialog's short "Elija la impresora." under the program's name had its
// caption cut in the middle, in every language.
TEST(Messages, boxIsAtLeastAsWideAsItsCentredCaption)
{
    struct TCase {
        const char* language;
        const char* text;
        const char* caption;
    };
    const TCase cases[] = {
        {"es", "Elija la impresora.", "Orvanta Zurizarozu"},
        {"en", "Elija la impresora.", "Orvanta Zurizarozu"},
        {"it", "Elija la impresora.", "Orvanta Zurizarozu"},
        {"pt", "Elija la impresora.", "Orvanta Zurizarozu"},
        {"es", "Hecho.", "Atención"},
        {"es", "Hecho.", "Orvanta Zurizarozu - Modificación de datos del informe"},
    };
    messages::IMessageService* before = &messages::service();
    messages::install(nullptr);
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.language) + " " + c.caption);
        i18n::setLanguage(c.language);
        int width = -1, needed = -1;
        QString shown;
        QTimer::singleShot(0, [&] {
            for (QWidget* window : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(window);
                if (box == nullptr || !box->isVisible()) continue;
                QFont bold = box->font();
                bold.setBold(true);
                const QFontMetrics metrics(bold);
                needed = metrics.horizontalAdvance(box->windowTitle()) + 2 * 3 * (3 * metrics.height() / 2);
                width = box->width();
                shown = box->text();
                box->buttons().first()->click();
            }
        });
        messages::warn(nullptr, qtr(c.text), QString::fromUtf8(c.caption));
        EXPECT_EQ(shown, qtr(c.text));
        if (std::string(c.language) != "es") {
            EXPECT_NE(shown, QString::fromUtf8(c.text)) << "said in the language";
        }
        EXPECT_GT(needed, 0);
        EXPECT_GE(width, needed);
    }
    i18n::setLanguage("es");
    messages::install(before);
}

TEST(Dialogs, scriptedRunnerFillsTheDialogInsteadOfExec)
{
    TScriptedDialogs script;
    QDialog dialog;
    dialog.setObjectName("FormExample");
    auto* edit = new QLineEdit(&dialog);
    edit->setObjectName("edName");
    script.expect([](QDialog& d) {
        d.findChild<QLineEdit*>("edName")->setText("Marta");
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(dialogs::run(dialog), QDialog::Accepted);
    EXPECT_EQ(edit->text(), "Marta");
    // Nothing more scripted: the next showing is cancelled, never left open.
    EXPECT_EQ(dialogs::run(dialog), QDialog::Rejected);
    EXPECT_EQ(script.shown(), QStringList({"FormExample", "FormExample"}));
}

// A dialog made once and shown again opens on its first field, whatever
// button had the focus when it closed.
TEST(Dialogs, eachShowingStartsOnTheFirstField)
{
    TScriptedDialogs runner;
    QDialog dialog;
    auto* layout = new QVBoxLayout(&dialog);
    auto* hint = new QLabel("Apellido", &dialog);
    auto* surname = new QLineEdit(&dialog);
    auto* ok = new QPushButton("Aceptar", &dialog);
    auto* cancel = new QPushButton("Cancelar", &dialog);
    for (QWidget* w : std::initializer_list<QWidget*>{hint, surname, ok, cancel}) layout->addWidget(w);
    QWidget* focusedAtShow = nullptr;
    for (int showing = 0; showing < 2; ++showing) {
        runner.expect([&](QDialog& d) {
            focusedAtShow = d.focusWidget();
            cancel->setFocus();
            return int(QDialog::Rejected);
        });
        dialogs::run(dialog);
        EXPECT_EQ(focusedAtShow, surname) << "showing " << showing;
    }
}

// File dialogs start in the documents folder, then where the operator last
// chose a file of the same kind; a folder since removed is not offered.
TEST(FileFolders, documentsFirstThenTheLastFolderOfEachKind)
{
    TTempDir home;
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QByteArray::fromStdString(home.path().string()));
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(home.file("config")));
    std::filesystem::create_directories(home.file("Documents"));
    std::filesystem::create_directories(home.file("archives"));
    const QString documents = QString::fromStdString(home.file("Documents"));
    EXPECT_EQ(filefolders::startFolder("Reports"), documents);
    filefolders::remember("Archives", QString::fromStdString(home.file("archives/a.zip")));
    EXPECT_EQ(filefolders::startFolder("Archives"), QString::fromStdString(home.file("archives")));
    EXPECT_EQ(filefolders::startFolder("Reports"), documents) << "each kind keeps its own folder";
    std::filesystem::remove_all(home.file("archives"));
    EXPECT_EQ(filefolders::startFolder("Archives"), documents);
    qputenv("HOME", oldHome);
    if (oldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", oldConfig);
}

TEST(ToolkitLanguage, aLanguageWithoutACatalogueLeavesTheDialogsEnglishSilently)
{
    if (!QFile::exists(QLibraryInfo::path(QLibraryInfo::TranslationsPath) + "/qtbase_it.qm"))
        GTEST_SKIP() << "the toolkit's catalogues are not installed";
    TScriptedMessages messages;
    const auto cancelText = [] {
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        return dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text().toStdString();
    };
    installToolkitLanguage("it");
    EXPECT_EQ(cancelText(), "Annulla");
    installToolkitLanguage("xx");
    EXPECT_EQ(cancelText(), "Cancel");
    EXPECT_TRUE(messages.texts().isEmpty());
}
