// The conclusion view over the recorded demo study: rich text typed, saved,
// and read back unchanged after the study is reopened; plain-text and missing
// conclusions; a study window that asks before unsaved text is dropped; the
// per-user predefined texts.
#include "ReviewFixture.h"

#include "platform/base/DiskFull.h"
#include "platform/base/FontFamily.h"
#include "platform/config/TIniFile.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"
#include "reports/rtf/RtfTextDocument.h"
#include "review/ConclusionText.h"
#include "review/SummaryViews.h"
#include "review/TFormStudy.h"
#include "review/TFrameConclusionView.h"
#include "support/KillAtChange.h"
#include "support/Sanitized.h"
#include "support/TempDir.h"
#include "support/qt/FontDialogSteps.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFontInfo>
#include <QImage>
#include <QInputDialog>
#include <QListWidget>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace {

class ConclusionView : public reviewtest::TReviewFixture {
protected:
    void SetUp() override
    {
        conclusiontext::install(loadRichOrPlainText, textDocumentToRtf);
        TReviewFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
    }
    void TearDown() override
    {
        view.reset();
        TReviewFixture::TearDown();
    }
    void build()
    {
        view = std::make_unique<TFrameConclusionView>(nullptr, study);
        view->resize(700, 500);
        view->show();
    }
    // Pastes what another program copied as HTML, through Pegar.
    void paste(const QString& html)
    {
        auto* pasted = new QMimeData;
        pasted->setHtml(html);
        QApplication::clipboard()->setMimeData(pasted);
        view->richEditText->setFocus();
        view->ActionPaste->trigger();
    }
    void type(const QString& text)
    {
        view->richEditText->setFocus();
        // Key events carry only ASCII in the test library; accented text goes
        // in as typing leaves it, at the caret with the current format.
        bool ascii = true;
        for (QChar c : text) ascii = ascii && c.unicode() < 128;
        if (ascii) {
            QTest::keyClicks(view->richEditText, text);
        } else {
            view->richEditText->insertPlainText(text);
        }
    }
    TIniFile userStore() const
    {
        return TIniFile(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
    }
    QStringList listed() const
    {
        QStringList out;
        for (int i = 0; i < view->listPredefinedText->count(); ++i) out << view->listPredefinedText->item(i)->text();
        return out;
    }

    std::unique_ptr<TFrameConclusionView> view;
};

}  // namespace

TEST_F(ConclusionView, typedRichTextIsSavedAndReopensUnchanged)
{
    study->demographics.erase("conclusion");
    build();
    EXPECT_TRUE(view->richEditText->toPlainText().isEmpty());
    EXPECT_EQ(study->demographics.count("conclusion"), 1u) << "an empty entry is added";
    EXPECT_FALSE(view->ActionSave->isEnabled());

    type("Prueba ergométrica negativa");
    view->richEditText->selectAll();
    EXPECT_TRUE(view->ActionCopy->isEnabled());
    view->ActionBold->trigger();
    view->richEditText->moveCursor(QTextCursor::End);
    QTest::keyClick(view->richEditText, Qt::Key_Return);
    view->ActionBold->trigger();  // bold off for what follows
    type("Sin arritmias.");
    ASSERT_TRUE(view->ActionSave->isEnabled());
    EXPECT_LT(view->richEditText->document()->lastBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    view->btSave->click();
    EXPECT_FALSE(view->ActionSave->isEnabled()) << "nothing to save twice";
    EXPECT_EQ(study->demographics["conclusion"].rfind("{\\rtf", 0), 0u) << "stored as RTF";

    view.reset();
    reopen();
    build();
    QTextDocument* doc = view->richEditText->document();
    EXPECT_EQ(doc->toPlainText(), QString::fromUtf8("Prueba ergométrica negativa\nSin arritmias."));
    EXPECT_GE(doc->firstBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_LT(doc->lastBlock().begin().fragment().charFormat().fontWeight(), QFont::Bold);
    EXPECT_FALSE(view->isModified());
}

// Text put in the editor is shown at the size the conclusion stores and the
// report prints: a line typed, saved and opened at the next start is as
// wide on screen as it was before the save. Typed into an empty
// conclusion, inserted from the predefined texts, added to a conclusion
// stored as plain text, and pasted from another program with its size in
// pixels or as a size keyword.
TEST_F(ConclusionView, aConclusionTypedSavedAndReopened_keepsItsWidthOnScreen)
{
    const auto firstLineWidth = [this] {
        QTextDocument* doc = view->richEditText->document();
        doc->documentLayout()->blockBoundingRect(doc->firstBlock());
        const QTextLayout* layout = doc->firstBlock().layout();
        return layout && layout->lineCount() > 0 ? layout->lineAt(0).naturalTextWidth() : 0.0;
    };
    struct TCase {
        const char* what;
        std::string stored;
        std::function<void()> put;
    };
    const TCase cases[] = {
        {"typed", "", [this] { type("Prueba ergometrica negativa"); }},
        {"a predefined text inserted", "",
         [this] {
             view->listPredefinedText->addItem(QStringLiteral("Capacidad funcional buena"));
             view->listPredefinedText->setCurrentRow(view->listPredefinedText->count() - 1);
             view->ActionTextInsert->trigger();
         }},
        {"typed after a conclusion stored as plain text", "Conclusion sin formato",
         [this] {
             view->richEditText->moveCursor(QTextCursor::End);
             type(" y negativa");
         }},
        {"pasted with its size in pixels", "",
         [this] { paste(QStringLiteral("<span style=\"font-family:Arial; font-size:20px\">Prueba ergometrica negativa</span>")); }},
        // A size keyword is a step from the editor's type: x-large shows at
        // 18 points, and is kept so.
        {"pasted with the size keyword x-large", "",
         [this] { paste(QStringLiteral("<span style=\"font-family:Arial; font-size:x-large\">Prueba ergometrica negativa</span>")); }},
        {"pasted with a font of size 5", "",
         [this] { paste(QStringLiteral("<font face=\"Arial\" size=\"5\">Prueba ergometrica negativa</font>")); }},
        {"pasted with a font of size 6 inside a size in points", "",
         [this] { paste(QStringLiteral("<span style=\"font-size:20pt\"><font size=\"6\">Prueba ergometrica negativa</font></span>")); }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        study->demographics["conclusion"] = c.stored;
        build();
        c.put();
        const QString line = view->richEditText->document()->firstBlock().text();
        ASSERT_FALSE(line.isEmpty());
        const double shown = firstLineWidth();
        ASSERT_TRUE(view->ActionSave->isEnabled());
        view->btSave->click();
        ASSERT_FALSE(view->isModified());
        view.reset();
        startAgain();
        build();
        ASSERT_EQ(view->richEditText->document()->firstBlock().text(), line);
        EXPECT_NEAR(firstLineWidth(), shown, 0.5) << "pixels wide while put in, and after the next start";
        view.reset();
    }
}

// A conclusion the disk refuses (here for want of room) is said in the
// program's own words, with the cause and the folder, and stays typed and
// unsaved.
TEST_F(ConclusionView, aConclusionTheDiskRefuses_isSaidWithItsCauseAndStaysUnsaved)
{
    build();
    type("Negativa");
    withFileSizeLimit(16, [&] { view->ActionSave->trigger(); });
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], "No se guardaron los cambios: " + diskFullText(temp.file("database")));
    EXPECT_EQ(messages.asked()[0].kind, messages::TKind::Error);
    EXPECT_TRUE(view->isModified());
}

TEST_F(ConclusionView, plainTextConclusionOpensAsTextAndIsSavedBackAsRichText)
{
    study->demographics["conclusion"] = "Conclusión sin formato";
    build();
    EXPECT_EQ(view->richEditText->toPlainText(), QString::fromUtf8("Conclusión sin formato"));
    type(".");
    view->ActionSave->trigger();
    EXPECT_EQ(study->demographics["conclusion"].rfind("{\\rtf", 0), 0u);
}

TEST_F(ConclusionView, closingTheStudyWindowAsksBeforeUnsavedTextIsDropped)
{
    registerSummaryViews();
    auto* window = new TFormStudy(nullptr, study);
    window->resize(900, 700);
    window->show();
    window->showView("conclusion");
    auto* frame = dynamic_cast<TFrameConclusionView*>(window->view("conclusion"));
    ASSERT_NE(frame, nullptr);
    frame->richEditText->setFocus();
    QTest::keyClicks(frame->richEditText, "Respuesta hipertensiva");

    messages.answer(messages::mbCancel);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(messages.texts().last(),
              QString::fromUtf8("¿Desea guardar los cambios realizados en las conclusiones?"));
    ASSERT_NE(window->study, nullptr) << "cancel keeps the window and its study";

    messages.answer(messages::mbYes);
    EXPECT_TRUE(window->close());
    study = ErgoDatabase->openStudy(studyId);
    TFrameConclusionView reopened(nullptr, study);
    EXPECT_EQ(reopened.richEditText->toPlainText(), "Respuesta hipertensiva");
}

TEST_F(ConclusionView, answeringNoDropsTheText)
{
    registerSummaryViews();
    auto* window = new TFormStudy(nullptr, study);
    window->show();
    auto* frame = dynamic_cast<TFrameConclusionView*>(window->view("conclusion"));
    ASSERT_NE(frame, nullptr);
    const std::string before = study->demographics["conclusion"];
    QTest::keyClicks(frame->richEditText, "borrador");
    messages.answer(messages::mbNo);
    EXPECT_TRUE(window->close());
    study = ErgoDatabase->openStudy(studyId);
    EXPECT_EQ(study->demographics["conclusion"], before);
}

// A conclusion whose save is refused (here a study only looked at): in the
// study window the study keeps the stored conclusion, which the report
// prints, and the text waits in the editor, unsaved; on the session screen
// the text stays in the study, which the new-study road saves again after
// the screen. Either way the operator is told and nothing typed is lost.
// A conclusion whose save is refused because this program holds as
// many files open as the system lets it: the cause in the program's words,
// never the system's.
TEST_F(ConclusionView, aConclusionRefusedForTooManyOpenFiles_isSaidInTheProgramsWords)
{
    build();
    type("Negativa");
    // What the refused save uses while no descriptor is left (the file's
    // refusal, the study's as the view catches it, the box that says it),
    // checked once while one is (see typeCheckedOnce).
    typeCheckedOnce<EOpenError, ETextError, std::runtime_error, std::exception>(EOpenError("", EMFILE, ""));
    typeCheckedOnce<EAppError, std::runtime_error, std::exception>(EAppError(""));
    typeCheckedOnce<EDiskRefusal, EAppError, std::runtime_error, std::exception>(EDiskRefusal("", EMFILE));
    messages::error(view.get(), QString());
    messages.clear();
    struct rlimit files {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &files), 0);
    const int lowest = ::dup(0);
    ASSERT_GE(lowest, 0);
    ::close(lowest);
    struct rlimit none = files;
    none.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &none), 0);
    view->ActionSave->trigger();
    ::setrlimit(RLIMIT_NOFILE, &files);
    ASSERT_EQ(messages.texts().size(), 1);
    // The save reads the recording's header before it changes any file,
    // and that read is the first the system refuses.
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("No se puede leer el archivo ") +
                                       QString::fromStdString(temp.file("database/00000001.ecg")) +
                                       QString::fromUtf8(": este programa tiene demasiados archivos abiertos."));
    EXPECT_TRUE(view->isModified());
}

// A conclusion whose study file cannot be made because a folder lies at its
// name: the file and the cause in the program's words, in the operator's
// language, never the system's; the text waits in the editor, unsaved.
TEST_F(ConclusionView, aConclusionWhoseStudyFileHasAFolderAtItsName_namesTheFileInTheProgramsWords)
{
    char number[16];
    std::snprintf(number, sizeof number, "%08d", studyId);
    const std::string studyFile = temp.file("database") + "/" + number + ".study";
    const std::string stored = readFileBytes(studyFile);
    const QString path = QString::fromStdString(studyFile);
    const struct {
        const char* language;
        QString said;
    } cases[] = {
        {"es", QString::fromUtf8("No se guardaron los cambios: No se puede escribir en el archivo ") + path +
                   QString::fromUtf8(": hay una carpeta con el nombre del archivo.")},
        {"en", "The changes were not saved: The file " + path + " cannot be written: a folder has the file's name."},
    };
    build();
    type("Negativa");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        i18n::setLanguage(c.language);
        messages.clear();
        ASSERT_TRUE(std::filesystem::remove(studyFile));
        ASSERT_TRUE(std::filesystem::create_directory(studyFile));
        view->ActionSave->trigger();
        std::filesystem::remove(studyFile);
        writeFileBytes(studyFile, stored);
        ASSERT_EQ(messages.texts().size(), 1);
        EXPECT_EQ(messages.texts()[0], c.said);
        EXPECT_TRUE(view->isModified());
    }
    i18n::setLanguage("es");
}

// A conclusion the list of studies refuses whose study file cannot be put
// back (a failing disk): the study file keeps it, as the next opening shows
// it. The view says so, takes it as saved and asks nothing at the closing;
// the study holds it for the report and the next save.
TEST_F(ConclusionView, aConclusionTheStudyFileKeeps_isTakenAsSavedAsTheNextOpeningShowsIt)
{
    if (!killAtChangeAvailable()) GTEST_SKIP() << "this machine does not let a process trace its children";
    study->demographics.erase("conclusion");
    build();
    type("Isquemia inducible");
    const std::vector<std::string> told = toldByFailingChild(
        {{TFailedCall::Rename, 1, 1, EIO, "STUDIES"}, {TFailedCall::Rename, 2, 2, EIO, ".study"}}, [] {},
        [&] {
            view->ActionSave->trigger();
            const std::string said = messages.texts().join("|").toStdString();
            const bool modified = view->isModified();
            const bool inStudy = study->demographics["conclusion"].find("Isquemia inducible") != std::string::npos;
            messages.clear();
            messages.answer(messages::mbCancel);
            const bool closes = view->queryClose();
            return std::vector<std::string>{said, modified ? "unsaved" : "saved", inStudy ? "in the study" : "put back",
                                            messages.texts().join("|").toStdString(), closes ? "closes" : "stays"};
        });
    ASSERT_EQ(told.size(), 5u);
    EXPECT_EQ(told[0], keptInTheStudyFileText());
    EXPECT_EQ(told[1], "saved");
    EXPECT_EQ(told[2], "in the study");
    EXPECT_EQ(told[3], "") << "asked at the closing";
    EXPECT_EQ(told[4], "closes");
    // The next start opens the study with it.
    view.reset();
    startAgain();
    build();
    EXPECT_EQ(view->richEditText->toPlainText(), "Isquemia inducible");
}

TEST_F(ConclusionView, aRefusedSave_keepsTheTextWhereItsHostStoresItFrom)
{
    const std::string stored = study->demographics["conclusion"];
    const struct {
        const char* host;
        bool session;
    } cases[] = {{"study window", false}, {"session screen", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host);
        study->demographics["conclusion"] = stored;
        build();
        if (c.session) view->placeForSession();
        type("Respuesta hipertensiva");
        study->readOnly = true;
        messages.clear();
        EXPECT_FALSE(view->saveIfModified());
        study->readOnly = false;
        EXPECT_EQ(messages.texts().size(), 1);
        EXPECT_TRUE(view->isModified());
        const bool inStudy = study->demographics["conclusion"].find("Respuesta hipertensiva") != std::string::npos;
        EXPECT_EQ(inStudy, c.session);
        if (!c.session) {
            EXPECT_EQ(study->demographics["conclusion"], stored);
        }
        view.reset();
    }
}

namespace {

// A conclusion as the editor keeps it: paragraphs of runs, a run italic
// where it starts with "i:".
std::string conclusionWithItalics(const std::vector<QStringList>& paragraphs)
{
    QTextDocument typed;
    typed.setDefaultFont(QFont(QStringLiteral("Arial"), 12));
    QTextCursor cursor(&typed);
    for (std::size_t p = 0; p < paragraphs.size(); ++p) {
        if (p > 0) cursor.insertBlock();
        for (const QString& run : paragraphs[p]) {
            QTextCharFormat format;
            format.setFontItalic(run.startsWith(QStringLiteral("i:")));
            cursor.insertText(format.fontItalic() ? run.mid(2) : run, format);
        }
    }
    return textDocumentToRtf(typed);
}

// How many columns of the paragraph's line carry ink in the editor.
int inkedColumns(const QTextEdit& editor, const QImage& shown, int paragraph)
{
    const QTextBlock block = editor.document()->findBlockByNumber(paragraph);
    const QRect line = editor.document()->documentLayout()->blockBoundingRect(block).toAlignedRect() & shown.rect();
    int columns = 0;
    for (int x = line.left(); x <= line.right(); ++x) {
        bool inked = false;
        for (int y = line.top(); y <= line.bottom() && !inked; ++y) inked = qGray(shown.pixel(x, y)) < 140;
        columns += inked;
    }
    return columns;
}

}  // namespace

// Italic letters no face on the machine has in italic (Arabic; Thai, which
// no face here has at all) show in the editor upright, as the report prints
// them, never as a gap: each italic line inks as much of its width as the
// same line typed upright. Only the drawing changes: the words stay italic
// in the text, nothing counts as edited, and what would be saved is what
// was stored.
TEST_F(ConclusionView, italicLettersWithoutAnItalicFace_showUpright_andStayItalicInTheText)
{
    const QString arabic = QStringLiteral("بخير");
    const QString mixed = QStringLiteral("مرحبا สวัสดี");
    const std::vector<QStringList> paragraphs = {
        {arabic}, {QStringLiteral("i:") + arabic}, {mixed, QStringLiteral(" Fin .")}, {QStringLiteral("i:") + mixed, QStringLiteral(" Fin .")}};
    const std::string stored = conclusionWithItalics(paragraphs);
    study->demographics["conclusion"] = stored;
    build();
    QApplication::processEvents();
    const QImage shown = view->richEditText->viewport()->grab().toImage();
    for (const int upright : {0, 2}) {
        const int typed = inkedColumns(*view->richEditText, shown, upright);
        const int italic = inkedColumns(*view->richEditText, shown, upright + 1);
        ASSERT_GT(typed, 0) << "paragraph " << upright;
        EXPECT_NEAR(static_cast<double>(italic) / typed, 1.0, 0.15)
            << "paragraph " << upright + 1 << " inks " << italic << " columns, upright " << typed;
    }
    QTextDocument* doc = view->richEditText->document();
    const QTextBlock italicLine = doc->findBlockByNumber(1);
    EXPECT_TRUE(italicLine.begin().fragment().charFormat().fontItalic()) << "the word stays italic in the text";
    EXPECT_FALSE(view->isModified());
    EXPECT_EQ(conclusiontext::write(*doc), stored);
}

TEST_F(ConclusionView, predefinedTextsAreReadWrittenAndInserted)
{
    TIniFile store = userStore();
    store.writeValue("FrameConclusion", "PredefinedTextCount", "3");
    store.writeValue("FrameConclusion", "PredefinedText0", "Prueba suficiente");
    store.writeValue("FrameConclusion", "PredefinedText2", "Capacidad funcional buena");
    build();
    EXPECT_EQ(listed(), (QStringList{"Prueba suficiente", "Capacidad funcional buena"}));
    EXPECT_FALSE(view->ActionTextInsert->isEnabled());

    dialogs.expect([](QDialog& d) {
        static_cast<QInputDialog&>(d).setTextValue("Sin angor");
        return int(QDialog::Accepted);
    });
    view->ActionTextNew->trigger();
    EXPECT_EQ(dialogs.shown(), QStringList{"InputBox"});
    EXPECT_EQ(userStore().readValue("FrameConclusion", "PredefinedTextCount"), "3");
    EXPECT_EQ(userStore().readValue("FrameConclusion", "PredefinedText2"), "Sin angor");

    // Inserted as a new last line, wherever the caret is.
    type("Primera línea");
    view->richEditText->moveCursor(QTextCursor::Start);
    view->listPredefinedText->setCurrentRow(1);
    view->ActionTextInsert->trigger();
    EXPECT_EQ(view->richEditText->toPlainText(), QString::fromUtf8("Primera línea\nCapacidad funcional buena"));

    view->ActionTextDelete->trigger();
    EXPECT_EQ(listed(), (QStringList{"Prueba suficiente", "Sin angor"}));
    EXPECT_EQ(userStore().readValue("FrameConclusion", "PredefinedTextCount"), "2");

    // The caret line is added untrimmed; a line of blanks is not.
    view->richEditText->moveCursor(QTextCursor::Start);
    view->ActionAddToPredefined->trigger();
    EXPECT_EQ(listed().last(), QString::fromUtf8("Primera línea"));
    view->richEditText->moveCursor(QTextCursor::End);
    QTest::keyClick(view->richEditText, Qt::Key_Return);
    type("   ");
    view->ActionAddToPredefined->trigger();
    EXPECT_EQ(listed().size(), 3);
}

namespace {

// A paragraph of a conclusion in its family, bold and italic.
struct TFace {
    const char* family;
    bool bold;
    bool italic;
    int points;
    bool underline = false;
    bool strikeOut = false;
    bool operator==(const TFace& o) const
    {
        return std::string_view(family) == o.family && bold == o.bold && italic == o.italic && points == o.points &&
               underline == o.underline && strikeOut == o.strikeOut;
    }
};

// A conclusion as this program and earlier versions store it, a paragraph
// in each face; earlier versions wrote a family with the toolkit's foundry
// mark ("C059 [UKWN]").
std::string storedConclusion(const std::vector<TFace>& faces)
{
    std::string table = "{\\f0\\fnil Arial;}";
    std::string body;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        table += "{\\f" + number + "\\fnil " + faces[i].family + ";}";
        body += "\\plain\\f" + number + "\\fs" + std::to_string(faces[i].points * 2) + (faces[i].bold ? "\\b" : "") +
                (faces[i].italic ? "\\i" : "") + (faces[i].underline ? "\\ul" : "") +
                (faces[i].strikeOut ? "\\strike" : "") + " Parrafo " + number + "\\par\n";
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + table + "}\n\\uc1\\pard\\plain " + body + "}\n";
}

bool familyInstalled(const QString& family)
{
    const QStringList families = QFontDatabase::families();
    return std::any_of(families.begin(), families.end(), [&](const QString& listed) {
        return listed == family || listed.startsWith(family + QStringLiteral(" ["));
    });
}


// A family as the editor draws it: the family drawn for the name stored
// ("Arial" in Liberation Sans) and its faces' own names, upright, italic,
// bold and bold italic; where the toolkit slants or thickens a face itself,
// the name its row goes by ("Italic" for a slanted "Regular").
struct TFamilyFaces {
    const char* stored;
    const char* drawn;
    const char* faces[4];
    const char* rows[4] = {};
};
const TFamilyFaces kFamilies[] = {
    {"Arial", "Liberation Sans", {"Regular", "Italic", "Bold", "Bold Italic"}},
    {"Liberation Serif", "Liberation Serif", {"Regular", "Italic", "Bold", "Bold Italic"}},
    {"DejaVu Sans", "DejaVu Sans", {"Book", "Oblique", "Bold", "Bold Oblique"}},
    {"DejaVu Serif", "DejaVu Serif", {"Book", "Italic", "Bold", "Bold Italic"}},
    {"C059", "C059", {"Roman", "Italic", "Bold", "Bold Italic"}},
    {"P052", "P052", {"Roman", "Italic", "Bold", "Bold Italic"}},
    {"URW Gothic", "URW Gothic", {"Book", "Book Oblique", "Demi", "Demi Oblique"}},
    // No italic face: the toolkit slants the upright ones; WenQuanYi has no
    // bold either, which it thickens.
    {"Consolas", "Noto Sans Mono", {"Regular", "Regular", "Bold", "Bold"}, {"Regular", "Italic", "Bold", "Bold Italic"}},
    {"WenQuanYi Zen Hei", "WenQuanYi Zen Hei", {"Regular", "Regular", "Regular", "Regular"},
     {"Regular", "Italic", "Bold", "Bold Italic"}},
    // No machine has it: drawn in the system's fallback family.
    {"Orvanta Missing Sans", nullptr, {}},
};
// The family of the second face of a selection of two.
const TFamilyFaces kMono = {"DejaVu Sans Mono", "DejaVu Sans Mono", {"Book", "Oblique", "Bold", "Bold Oblique"}};

const TFamilyFaces* facesOfDrawn(const QString& drawn)
{
    if (drawn == kMono.drawn) return &kMono;
    for (const TFamilyFaces& f : kFamilies)
        if (f.drawn && drawn == f.drawn) return &f;
    return nullptr;
}

// The name a style's row goes by, as the font would name it.
QString rowName(const TFamilyFaces& family, int style)
{
    return QString::fromUtf8(family.rows[style] ? family.rows[style] : family.faces[style]);
}

QString drawnFamilyOf(const QFont& font)
{
    return QString::fromStdString(plainFamilyName(fromQ(QFontInfo(font).family())));
}

int styleIndex(bool bold, bool italic)
{
    return (bold ? 2 : 0) + (italic ? 1 : 0);
}

// A style's name as the dialog shows it in a language: a common one in
// the language's words, any other as the font names it.
QString shownStyle(const std::string& language, const QString& own)
{
    static const char* const words[][5] = {
        // own name, es, en, it, pt
        {"Regular", "Normal", "Regular", "Normale", "Normal"},
        {"Roman", "Normal", "Regular", "Normale", "Normal"},
        {"Bold", "Negrita", "Bold", "Grassetto", "Negrito"},
        {"Italic", "Cursiva", "Italic", "Corsivo", "Itálico"},
        {"Bold Italic", "Negrita cursiva", "Bold Italic", "Grassetto corsivo", "Negrito itálico"},
        {"Oblique", "Oblicua", "Oblique", "Obliquo", "Oblíquo"},
        {"Bold Oblique", "Negrita oblicua", "Bold Oblique", "Grassetto obliquo", "Negrito oblíquo"},
    };
    const int column = language == "es" ? 1 : language == "en" ? 2 : language == "it" ? 3 : 4;
    for (const auto& row : words)
        if (own == row[0]) return QString::fromUtf8(row[column]);
    return own;
}

}  // namespace

// The font dialog opens on the selection's type as the editor draws it
// (family drawn, the row of its face, its size; blank where the selection
// mixes one; upright, bold, italic or bold italic, also where the toolkit
// slants or thickens a face itself), in every language, and on OK each
// property the operator set, and only that, applies to the whole
// selection: a style its bold and italic (a slanted WenQuanYi made upright
// again), a family picked alone keeps each character's bold and italic, a
// size or an effect set for a selection that mixes it applies even where it
// equals a character's own. Judged on what is stored, on the face the
// editor draws after reopening, and on a text left alone staying unedited.
class ConclusionFontDialog : public ConclusionView, public ::testing::WithParamInterface<const char*> {};

TEST_P(ConclusionFontDialog, opensOnTheTextsFace_andChangesAllOfWhatIsSetOnly)
{
    const std::string language = GetParam();
    const auto missingOne =
        std::find_if(std::begin(kFamilies), std::end(kFamilies), [](const TFamilyFaces& f) { return !f.drawn; });
    const std::string missingFamily = missingOne->stored;
    const QString fallback = drawnFamilyOf(QFont(QString::fromStdString(missingFamily)));
    std::string missing;
    for (const TFamilyFaces& f : kFamilies)
        if (f.drawn && (!familyInstalled(QString::fromUtf8(f.drawn)) ||
                        drawnFamilyOf(QFont(QString::fromUtf8(f.stored))) != f.drawn))
            missing += std::string(missing.empty() ? "" : ", ") + f.drawn + " for " + f.stored;
    if (!familyInstalled(kMono.drawn)) missing += std::string(missing.empty() ? "" : ", ") + kMono.drawn;
    if (!missing.empty())
        GTEST_SKIP() << "not installed: " << missing
                     << " (Debian fonts-urw-base35, fonts-liberation2, fonts-dejavu, fonts-noto-mono, fonts-wqy-zenhei)";
    // The family the editor draws for a family stored.
    const auto drawnFor = [&](const std::string& stored) {
        for (const TFamilyFaces& f : kFamilies)
            if (stored == f.stored) return f.drawn ? QString::fromUtf8(f.drawn) : fallback;
        return QString::fromStdString(stored);
    };

    struct TSelection {
        const char* what;
        std::function<std::vector<TFace>(const char*)> paragraphs;
        bool caret;
        bool mixesFamilies, mixesStyles, mixesSizes;
    };
    const TSelection selections[] = {
        {"one paragraph", [](const char* f) { return std::vector<TFace>{{f, false, false, 12}}; }, false, false, false, false},
        {"two paragraphs in two faces",
         [](const char* f) { return std::vector<TFace>{{f, false, false, 12}, {kMono.stored, true, true, 12, true}}; }, false, true,
         true, false},
        {"lines of 16, 12 and 18 points",
         [](const char* f) { return std::vector<TFace>{{f, false, false, 16}, {f, false, false, 12}, {f, false, false, 18}}; },
         false, false, false, true},
        {"a caret, then typing", [](const char* f) { return std::vector<TFace>{{f, false, false, 12}}; }, true, false, false, false},
        {"a bold paragraph", [](const char* f) { return std::vector<TFace>{{f, true, false, 12}}; }, false, false, false, false},
        {"an italic paragraph", [](const char* f) { return std::vector<TFace>{{f, false, true, 12}}; }, false, false, false, false},
        {"a bold italic paragraph", [](const char* f) { return std::vector<TFace>{{f, true, true, 12}}; }, false, false, false,
         false},
        {"lines struck and not",
         [](const char* f) {
             return std::vector<TFace>{
                 {f, false, false, 12, false, true}, {f, false, false, 12}, {f, false, false, 12, false, true}};
         },
         false, false, false, false},
    };
    // A change made in the dialog, and what it makes of a paragraph's face.
    struct TChange {
        const char* what;
        std::function<bool(QDialog&, const std::string& language, const TFamilyFaces* shown)> make;
        bool accepted;
        std::function<void(TFace&)> applied;
        bool leavesAlone = false;
    };
    const char* otherFamily = "Liberation Serif";
    const auto pickStyleShown = [](int index) {
        return [index](QDialog& d, const std::string& language, const TFamilyFaces* shown) {
            // Several families: the style words alone.
            static const char* const common[] = {"Regular", "Italic", "Bold", "Bold Italic"};
            return pickStyle(d, shownStyle(language, shown ? rowName(*shown, index) : QString::fromUtf8(common[index])));
        };
    };
    const TChange changes[] = {
        {"a size typed", [](QDialog& d, const std::string&, const TFamilyFaces*) { typeSize(d, "14"); return true; }, true,
         [](TFace& f) { f.points = 14; }},
        {"the size 16 picked in the list",
         [](QDialog& d, const std::string&, const TFamilyFaces*) { return clickListed(fontDialog(d).listSize, "16"); }, true,
         [](TFace& f) { f.points = 16; }},
        {"a family picked alone",
         [&otherFamily](QDialog& d, const std::string&, const TFamilyFaces*) { return pickFamily(d, otherFamily); }, true,
         [&otherFamily](TFace& f) { f.family = otherFamily; }},
        {"Bold", pickStyleShown(2), true, [](TFace& f) { f.bold = true, f.italic = false; }},
        {"Italic", pickStyleShown(1), true, [](TFace& f) { f.bold = false, f.italic = true; }},
        {"Regular", pickStyleShown(0), true, [](TFace& f) { f.bold = false, f.italic = false; }},
        {"underline", [](QDialog& d, const std::string&, const TFamilyFaces*) { clickEffect(fontDialog(d).cbUnderline); return true; },
         true, [](TFace& f) { f.underline = true; }},
        {"strike-out",
         [](QDialog& d, const std::string&, const TFamilyFaces*) { clickEffect(fontDialog(d).cbStrikeOut); return true; }, true,
         [](TFace& f) { f.strikeOut = true; }},
        {"OK at once", [](QDialog&, const std::string&, const TFamilyFaces*) { return true; }, true, [](TFace&) {}, true},
        {"Cancel after a size and bold",
         [pickStyleShown](QDialog& d, const std::string& language, const TFamilyFaces* shown) {
             typeSize(d, "20");
             return pickStyleShown(3)(d, language, shown);
         },
         false, [](TFace&) {}, true},
    };

    i18n::setLanguage(language);
    for (const TFamilyFaces& family : kFamilies) {
        const QString drawnFamily = family.drawn ? QString::fromUtf8(family.drawn) : fallback;
        const TFamilyFaces* drawn = facesOfDrawn(drawnFamily);
        otherFamily = drawnFamily == "Liberation Serif" ? "C059" : "Liberation Serif";
        for (const TSelection& selection : selections) {
            for (const TChange& change : changes) {
                SCOPED_TRACE(language + ", " + family.stored + ", " + selection.what + ", " + change.what);
                const std::vector<TFace> before = selection.paragraphs(family.stored);
                study->demographics["conclusion"] = storedConclusion(before);
                build();
                if (selection.caret) {
                    view->richEditText->moveCursor(QTextCursor::End);
                } else {
                    view->richEditText->selectAll();
                }
                TFontDialogShows opened{};
                bool made = false;
                dialogs.expect([&](QDialog& d) {
                    opened = shownIn(d);
                    made = change.make(d, language, selection.mixesFamilies ? nullptr : drawn);
                    if (!change.accepted) return static_cast<int>(QDialog::Rejected);
                    return TScriptedDialogs::acceptThroughDialog(d);
                });
                view->ActionFont->trigger();
                ASSERT_TRUE(dialogs.allRun());
                ASSERT_EQ(dialogs.shown().last(), QStringLiteral("FontDialog1"));
                EXPECT_TRUE(made) << "the dialog offers it";

                // What it opened on.
                const TFace& last = before.back();
                EXPECT_EQ(fromQ(opened.family), selection.mixesFamilies ? std::string() : fromQ(drawnFamily));
                const QString style = selection.mixesStyles ? QString()
                                      : drawn ? shownStyle(language, rowName(*drawn, styleIndex(last.bold, last.italic)))
                                              : opened.style;
                EXPECT_EQ(fromQ(opened.style), fromQ(style));
                EXPECT_EQ(fromQ(opened.size), selection.mixesSizes ? std::string() : std::to_string(last.points));
                // An effect: half checked where the lines differ in it.
                const auto effectShown = [&](bool TFace::*effect) {
                    const bool first = (selection.caret ? last : before.front()).*effect;
                    for (const TFace& f : before)
                        if (!selection.caret && f.*effect != first) return Qt::PartiallyChecked;
                    return first ? Qt::Checked : Qt::Unchecked;
                };
                EXPECT_EQ(opened.underline, effectShown(&TFace::underline));
                EXPECT_EQ(opened.strikeOut, effectShown(&TFace::strikeOut));

                // What is stored.
                std::vector<TFace> after = before;
                if (selection.caret) after.push_back(before.back());
                if (change.accepted) {
                    for (std::size_t p = selection.caret ? 1 : 0; p < after.size(); ++p) change.applied(after[p]);
                }
                if (selection.caret) type(" fin");
                if (change.leavesAlone && !selection.caret) {
                    EXPECT_FALSE(view->isModified()) << "a text left alone is not edited";
                }
                // Typed in the type it follows: one run with it.
                if (selection.caret && after[1] == after[0]) after.pop_back();
                view->btSave->click();
                ASSERT_FALSE(view->isModified());
                const std::string stored = study->demographics["conclusion"];
                EXPECT_EQ(stored.find('['), std::string::npos) << "a family is stored by its plain name:\n" << stored;

                // What the editor shows on the next opening, and draws.
                view.reset();
                build();
                QTextDocument* doc = view->richEditText->document();
                std::vector<QTextCharFormat> runs;
                for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                    for (auto it = b.begin(); !it.atEnd(); ++it) runs.push_back(it.fragment().charFormat());
                ASSERT_EQ(runs.size(), after.size()) << stored;
                for (std::size_t r = 0; r < runs.size(); ++r) {
                    SCOPED_TRACE("run " + std::to_string(r + 1));
                    const QFont font = runs[r].font().resolve(doc->defaultFont());
                    const TFace& want = after[r];
                    EXPECT_EQ(fromQ(font.family()), want.family) << stored;
                    EXPECT_EQ(font.bold(), want.bold) << stored;
                    EXPECT_EQ(font.italic(), want.italic) << stored;
                    EXPECT_EQ(font.pointSizeF(), want.points) << stored;
                    EXPECT_EQ(font.underline(), want.underline) << stored;
                    EXPECT_EQ(font.strikeOut(), want.strikeOut) << stored;
                    const QFontInfo shown(font);
                    const QString wantFamily = drawnFor(want.family);
                    EXPECT_EQ(fromQ(drawnFamilyOf(font)), fromQ(wantFamily)) << "the family drawn";
                    if (const TFamilyFaces* faces = facesOfDrawn(wantFamily)) {
                        EXPECT_EQ(fromQ(shown.styleName()), faces->faces[styleIndex(want.bold, want.italic)]) << "the face drawn";
                    }
                }
                view.reset();
            }
        }
    }
    i18n::setLanguage("es");
}

INSTANTIATE_TEST_SUITE_P(Languages, ConclusionFontDialog, ::testing::Values("es", "en", "it", "pt"));

// A style the toolkit slants from an upright face is named as that face's
// italic in the program's language, whatever the face is called: no font
// installed here has an upright face of another name without an italic.
TEST(ConclusionFontRows, aSlantedUprightFace_isNamedAsItsItalic_inEveryLanguage)
{
    const struct {
        TStyleRow row;
        const char* shown[4];  // es, en, it, pt
    } cases[] = {
        {{{false, true}, "Regular", false, true}, {"Cursiva", "Italic", "Corsivo", "Itálico"}},
        {{{true, true}, "Bold", false, true}, {"Negrita cursiva", "Bold Italic", "Grassetto corsivo", "Negrito itálico"}},
        {{{true, true}, "Regular", true, true}, {"Negrita cursiva", "Bold Italic", "Grassetto corsivo", "Negrito itálico"}},
        {{{false, true}, "Book", false, true}, {"Book cursiva", "Book Italic", "Book corsivo", "Book itálico"}},
    };
    const char* const languages[] = {"es", "en", "it", "pt"};
    for (int l = 0; l < 4; ++l) {
        i18n::setLanguage(languages[l]);
        for (const auto& c : cases)
            EXPECT_EQ(fromQ(styleRowText(c.row)), c.shown[l]) << languages[l] << ", " << fromQ(c.row.face);
    }
    i18n::setLanguage("es");
}

// A size typed that is no size is said, and the dialog waits for another;
// a size set for text pasted in a size step ("x-large") is the size stored;
// a size typed and erased again leaves each line's size as it was.
TEST_F(ConclusionView, theFontDialogsSize_refusesWhatIsNoSize_andRulesOverAPastedSizeStep)
{
    study->demographics["conclusion"] = "";
    build();
    paste(QStringLiteral("<p><span style=\"font-size:x-large\">Grande</span> y <font size=\"1\">chica</font></p>"));
    view->richEditText->selectAll();
    bool stayed = false;
    dialogs.expect([&](QDialog& d) {
        typeSize(d, "doce");
        stayed = TScriptedDialogs::acceptThroughDialog(d) == QDialog::Rejected;
        typeSize(d, "13.5");
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionFont->trigger();
    ASSERT_TRUE(dialogs.allRun());
    EXPECT_TRUE(stayed) << "the dialog stays open on a size it cannot take";
    ASSERT_EQ(messages.texts().size(), 1);
    EXPECT_EQ(messages.texts()[0], QString::fromUtf8("Debe ingresar un tamaño válido"));
    view->btSave->click();
    const std::string stored = study->demographics["conclusion"];
    QTextDocument read;
    loadRichOrPlainText(stored, read);
    for (auto it = read.begin().begin(); !it.atEnd(); ++it)
        EXPECT_EQ(it.fragment().charFormat().fontPointSize(), 13.5) << fromQ(it.fragment().text()) << "\n" << stored;

    view.reset();
    study->demographics["conclusion"] = storedConclusion({{"Arial", false, false, 16}, {"Arial", false, false, 12}});
    build();
    view->richEditText->selectAll();
    dialogs.expect([&](QDialog& d) {
        typeSize(d, "14");
        fontDialog(d).edSize->selectAll();
        QTest::keyClick(fontDialog(d).edSize, Qt::Key_Backspace);
        return TScriptedDialogs::acceptThroughDialog(d);
    });
    view->ActionFont->trigger();
    ASSERT_TRUE(dialogs.allRun());
    EXPECT_EQ(messages.texts().size(), 1) << "an erased size is no size to refuse";
    EXPECT_FALSE(view->isModified()) << "an erased size is a size left alone";
}
