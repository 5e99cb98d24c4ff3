// The conclusion's font dialog driven as an operator drives it, with the
// keys and the mouse on its controls, opened by the conclusion view's "A"
// button over the recorded demo study: the size list and the size field
// follow each other; every label and effect has a shortcut letter of its
// own in each language; the sample line shows the type OK applies.
#include "ReviewFixture.h"

#include "platform/i18n/Translation.h"
#include "platform/qt/QtText.h"
#include "reports/rtf/RtfTextDocument.h"
#include "review/ConclusionText.h"
#include "review/TFrameConclusionView.h"
#include "support/qt/FontDialogSteps.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QGroupBox>
#include <QImage>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>

#include <functional>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <vector>

namespace {

// A paragraph of the stored conclusion, in one type.
struct TParagraph {
    const char* family;
    int points;
    bool bold = false, italic = false, underline = false;
};

std::string storedConclusion(const std::vector<TParagraph>& paragraphs)
{
    std::string table, body;
    for (std::size_t i = 0; i < paragraphs.size(); ++i) {
        const TParagraph& p = paragraphs[i];
        const std::string number = std::to_string(i);
        table += "{\\f" + number + "\\fnil " + p.family + ";}";
        body += "\\plain\\f" + number + "\\fs" + std::to_string(p.points * 2) + (p.bold ? "\\b" : "") + (p.italic ? "\\i" : "") +
                (p.underline ? "\\ul" : "") + " Parrafo " + std::to_string(i + 1) + "\\par\n";
    }
    return "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl" + table + "}\n\\uc1\\pard\\plain " + body + "}\n";
}

class ConclusionFontDialogUse : public reviewtest::TReviewFixture {
protected:
    void SetUp() override
    {
        conclusiontext::install(loadRichOrPlainText, textDocumentToRtf);
        TReviewFixture::SetUp();
    }
    void TearDown() override
    {
        view.reset();
        i18n::setLanguage("es");
        TReviewFixture::TearDown();
    }
    // The view opened on the stored text, all of it selected (or the caret
    // at its end), and the dialog run with the operator's steps; OK
    // applies, the view saves, and the first stored character's type is
    // read back as the next opening reads it.
    QFont firstStoredAfter(const std::vector<TParagraph>& text, bool caret,
                           const std::function<int(TConclusionFontDialog&)>& steps)
    {
        study->demographics["conclusion"] = storedConclusion(text);
        view = std::make_unique<TFrameConclusionView>(nullptr, study);
        view->resize(700, 500);
        view->show();
        if (caret) {
            view->richEditText->moveCursor(QTextCursor::End);
        } else {
            view->richEditText->selectAll();
        }
        dialogs.expect([&](QDialog& d) {
            d.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&d)) << "the dialog has the keys";
            return steps(fontDialog(d));
        });
        view->ActionFont->trigger();
        EXPECT_TRUE(dialogs.allRun());
        if (caret) QTest::keyClicks(view->richEditText, "x");
        view->btSave->click();
        view.reset();
        QTextDocument read;
        loadRichOrPlainText(study->demographics["conclusion"], read);
        QTextBlock block = read.begin();
        if (caret) block = read.lastBlock();
        const QTextCharFormat format = caret ? (--block.end()).fragment().charFormat() : block.begin().fragment().charFormat();
        return format.font().resolve(read.defaultFont());
    }

    std::unique_ptr<TFrameConclusionView> view;
};

std::string focused()
{
    return QApplication::focusWidget() ? fromQ(QApplication::focusWidget()->objectName()) : std::string("(none)");
}

QString selectedSize(const TConclusionFontDialog& d)
{
    return selectedIn(d.listSize);
}

}  // namespace

// The size list follows a size typed in the field (its row selected, none
// where it lists no such size), and of typing and clicking a row (the row
// selected before included) or moving in the list by the keys, the last is
// the size stored.
TEST_F(ConclusionFontDialogUse, theSizeListFollowsTheField_andTheLastOfTypingOrPickingIsSet)
{
    struct TCase {
        const char* what;
        std::function<void(TConclusionFontDialog&)> steps;
        double stored;
    };
    const TCase cases[] = {
        {"14 typed, then the 20 the list showed clicked",
         [](TConclusionFontDialog& d) {
             EXPECT_EQ(fromQ(selectedSize(d)), "20");
             typeSize(d, "14");
             EXPECT_EQ(fromQ(selectedSize(d)), "14") << "the list follows the field";
             EXPECT_TRUE(clickListed(d.listSize, "20"));
             EXPECT_EQ(fromQ(d.edSize->text()), "20");
         },
         20},
        {"20 clicked where it showed, then 14 typed",
         [](TConclusionFontDialog& d) {
             EXPECT_TRUE(clickListed(d.listSize, "20"));
             typeSize(d, "14");
             EXPECT_EQ(fromQ(selectedSize(d)), "14");
         },
         14},
        {"13, which the list lacks, typed",
         [](TConclusionFontDialog& d) {
             typeSize(d, "13");
             EXPECT_EQ(fromQ(selectedSize(d)), "") << "no row is the size typed";
         },
         13},
        {"13 typed, then 20 clicked again",
         [](TConclusionFontDialog& d) {
             typeSize(d, "13");
             EXPECT_TRUE(clickListed(d.listSize, "20"));
         },
         20},
        {"16 typed, then 16 clicked, then 24 typed",
         [](TConclusionFontDialog& d) {
             typeSize(d, "16");
             EXPECT_TRUE(clickListed(d.listSize, "16"));
             typeSize(d, "24");
             EXPECT_EQ(fromQ(selectedSize(d)), "24");
         },
         24},
        {"14 typed, then one row down by the keys",
         [](TConclusionFontDialog& d) {
             typeSize(d, "14");
             d.listSize->setFocus();
             QTest::keyClick(d.listSize, Qt::Key_Down);
             EXPECT_EQ(fromQ(d.edSize->text()), "16");
         },
         16},
        {"the size erased, then 20 clicked",
         [](TConclusionFontDialog& d) {
             d.edSize->selectAll();
             QTest::keyClick(d.edSize, Qt::Key_Backspace);
             EXPECT_EQ(fromQ(selectedSize(d)), "");
             EXPECT_TRUE(clickListed(d.listSize, "20"));
             EXPECT_EQ(fromQ(d.edSize->text()), "20");
         },
         20},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        const QFont stored = firstStoredAfter({{"Arial", 20}}, false, [&c](TConclusionFontDialog& d) {
            c.steps(d);
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        EXPECT_EQ(stored.pointSizeF(), c.stored);
    }
}

// Each label and effect of the dialog has a shortcut letter, in every
// language, no two alike (the buttons' included); the letter of a label
// takes the focus to its field, that of an effect sets it as a click does.
TEST_F(ConclusionFontDialogUse, everyLabelAndEffectHasAShortcutOfItsOwn_inEveryLanguage)
{
    for (const char* language : {"es", "en", "it", "pt"}) {
        SCOPED_TRACE(language);
        i18n::setLanguage(language);
        const QFont stored = firstStoredAfter({{"Arial", 12}}, false, [](TConclusionFontDialog& d) {
            std::map<QString, QString> letters;  // shortcut to the text that has it
            for (QWidget* w : d.findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
                if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
                if (auto* group = qobject_cast<QGroupBox*>(w)) text = group->title();
                const QString key = QKeySequence::mnemonic(text).toString();
                if (key.isEmpty()) continue;
                EXPECT_FALSE(letters.count(key)) << fromQ(key) << " is on \"" << fromQ(letters[key]) << "\" and \"" << fromQ(text) << "\"";
                letters[key] = text;
            }
            for (QWidget* field : std::initializer_list<QWidget*>{d.listFamily, d.listStyle, d.edSize}) {
                const QLabel* label = nullptr;
                for (const QLabel* l : d.findChildren<QLabel*>())
                    if (l->buddy() == field) label = l;
                if (!label) {
                    ADD_FAILURE() << fromQ(field->objectName()) << " has no label";
                    continue;
                }
                const QKeySequence key = QKeySequence::mnemonic(label->text());
                EXPECT_FALSE(key.isEmpty()) << "no shortcut on \"" << fromQ(label->text()) << "\"";
                d.cbUnderline->setFocus();
                QTest::keySequence(&d, key);
                EXPECT_EQ(focused(), fromQ(field->objectName())) << fromQ(key.toString()) << " on \"" << fromQ(label->text()) << "\"";
            }
            for (QCheckBox* box : {d.cbUnderline, d.cbStrikeOut}) {
                const QKeySequence key = QKeySequence::mnemonic(box->text());
                EXPECT_FALSE(key.isEmpty()) << "no shortcut on \"" << fromQ(box->text()) << "\"";
                d.listFamily->setFocus();
                QTest::keySequence(&d, key);
                // The shortcut presses the box for a moment before it clicks.
                EXPECT_TRUE(QTest::qWaitFor([box] { return box->checkState() == Qt::Checked; }))
                    << fromQ(key.toString()) << " on \"" << fromQ(box->text()) << "\"";
                EXPECT_EQ(focused(), fromQ(box->objectName()));
            }
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        EXPECT_TRUE(stored.underline()) << "the underline set by its letter";
        EXPECT_TRUE(stored.strikeOut()) << "the strike-out set by its letter";
    }
}

// The sample line is drawn in the type OK gives the selection's first
// character (the caret's type with no selection): what the operator set,
// and that character's own where the operator left a property the
// selection mixes. Judged against that character as the next opening
// draws it.
TEST_F(ConclusionFontDialogUse, theSampleLineIsDrawnInTheTypeOkApplies)
{
    struct TCase {
        const char* what;
        bool caret;
        std::function<void(TConclusionFontDialog&)> steps;
    };
    const TCase cases[] = {
        {"OK at once", false, [](TConclusionFontDialog&) {}},
        {"a size typed", false, [](TConclusionFontDialog& d) { typeSize(d, "20"); }},
        {"a size clicked", false, [](TConclusionFontDialog& d) { EXPECT_TRUE(clickListed(d.listSize, "9")); }},
        {"a size typed and erased", false,
         [](TConclusionFontDialog& d) {
             typeSize(d, "20");
             d.edSize->selectAll();
             QTest::keyClick(d.edSize, Qt::Key_Backspace);
         }},
        {"a family picked", false, [](TConclusionFontDialog& d) { EXPECT_TRUE(pickFamily(d, "Liberation Mono")); }},
        {"a family and its italic picked", false,
         [](TConclusionFontDialog& d) {
             EXPECT_TRUE(pickFamily(d, "Liberation Mono"));
             EXPECT_TRUE(pickStyle(d, false, true));
         }},
        {"underline and strike-out clicked", false,
         [](TConclusionFontDialog& d) {
             d.cbUnderline->click();
             d.cbStrikeOut->click();
         }},
        {"underline clicked off", false,
         [](TConclusionFontDialog& d) {
             d.cbUnderline->click();
             d.cbUnderline->click();
         }},
        {"a caret, a size typed", true, [](TConclusionFontDialog& d) { typeSize(d, "20"); }},
    };
    // Family, style, size and underline mixed; the first character bold.
    const std::vector<TParagraph> text = {{"Arial", 12, true, false, false}, {"Liberation Serif", 16, false, true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QFont sample;
        QImage drawn;
        const QFont stored = firstStoredAfter(text, c.caret, [&](TConclusionFontDialog& d) {
            c.steps(d);
            sample = d.lbSample->font();
            drawn = d.lbSample->grab().toImage();
            return TScriptedDialogs::acceptThroughDialog(d);
        });
        const QFontInfo shown(sample), applied(stored);
        EXPECT_EQ(fromQ(shown.family()), fromQ(applied.family()));
        EXPECT_EQ(fromQ(shown.styleName()), fromQ(applied.styleName()));
        EXPECT_EQ(shown.bold(), applied.bold());
        EXPECT_EQ(shown.italic(), applied.italic());
        EXPECT_EQ(sample.pointSizeF(), stored.pointSizeF());
        EXPECT_EQ(sample.underline(), stored.underline());
        EXPECT_EQ(sample.strikeOut(), stored.strikeOut());
        int ink = 0;
        for (int y = 0; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); ++x) ink += qGray(drawn.pixel(x, y)) < 128;
        EXPECT_GT(ink, 0) << "the line is drawn";
    }
}

// The type the dialog opens on is that of the selected characters alone:
// runs of the first and the last paragraph outside the selection count for
// nothing, however the paragraphs between are read.
TEST(ConclusionFontSelection, theTypeReadIsOfTheSelectedCharactersOnly)
{
    QTextEdit editor;
    const auto run = [&editor](const QString& text, bool bold, bool italic, int points) {
        QTextCharFormat format;
        format.setFontFamilies({QStringLiteral("Arial")});
        format.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        format.setFontItalic(italic);
        format.setFontPointSize(points);
        QTextCursor end(editor.document());
        end.movePosition(QTextCursor::End);
        end.insertText(text, format);
    };
    const auto paragraph = [&editor] {
        QTextCursor end(editor.document());
        end.movePosition(QTextCursor::End);
        end.insertBlock();
    };
    run("uno ", false, false, 12), run("DOS", true, false, 12), paragraph();
    run("TRES", false, true, 12), run(" cuatro", false, false, 14), paragraph();
    run("cinco", false, false, 14), run(" seis", true, false, 12);
    const int second = editor.document()->findBlockByNumber(1).position();
    const int third = editor.document()->findBlockByNumber(2).position();

    struct TCase {
        const char* what;
        int from, to;
        std::optional<TConclusionStyle> style;
        std::optional<double> points;
    };
    const TCase cases[] = {
        {"inside one run", 1, 3, TConclusionStyle{false, false}, 12},
        {"from a paragraph's last run into the next one's first", 4, second + 2, std::nullopt, 12},
        {"from a paragraph's last run into the next one's first, plain", second + 5, third + 3, TConclusionStyle{false, false}, 14},
        {"across a whole paragraph", 1, third + 2, std::nullopt, std::nullopt},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        QTextCursor cursor(editor.document());
        cursor.setPosition(c.from);
        cursor.setPosition(c.to, QTextCursor::KeepAnchor);
        editor.setTextCursor(cursor);
        const TConclusionFace face = faceOfSelection(editor);
        EXPECT_TRUE(face.style == c.style) << "bold " << (face.style ? face.style->bold : -1) << ", italic "
                                           << (face.style ? face.style->italic : -1);
        EXPECT_EQ(face.points, c.points);
    }
}
