// A conclusion in the rich-text editor: RTF read into a QTextDocument and
// written back, so that edit -> save -> reopen keeps every word and style.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>

#include <string>

#include "reports/engine/TfrRichView.h"
#include "platform/base/NumberText.h"
#include "reports/rtf/RtfTextDocument.h"

namespace {

// Every fragment as text plus the styles a printed conclusion shows.
std::string describe(const QTextDocument& document)
{
    std::string out;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        out += "<p>";
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const QTextCharFormat c = f.charFormat();
            out += "[" + f.text().toStdString();
            if (c.fontWeight() >= QFont::DemiBold) out += "|b";
            if (c.fontItalic()) out += "|i";
            if (c.fontUnderline()) out += "|u";
            if (c.fontStrikeOut()) out += "|s";
            out += "|" + numtext::formatFixed(c.fontPointSize(), 6);
            if (c.hasProperty(QTextFormat::ForegroundBrush)) out += "|" + c.foreground().color().name().toStdString();
            const QStringList families = c.fontFamilies().toStringList();
            if (!families.isEmpty()) out += "|" + families.first().toStdString();
            out += "]";
        }
    }
    return out;
}

QTextCharFormat format(bool bold, bool italic, bool underline, double points, const QString& family = "Arial")
{
    QTextCharFormat f;
    f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(italic);
    f.setFontUnderline(underline);
    f.setFontPointSize(points);
    f.setFontFamilies({family});
    return f;
}

TEST(RichTextDocument, keepsWordsAndStyles_throughSaveAndReopen)
{
    QTextDocument edited;
    QTextCursor cursor(&edited);
    cursor.insertText(QString::fromUtf8("Conclusión: "), format(false, false, false, 10));
    cursor.insertText("isquemia {leve}", format(true, false, false, 10));
    cursor.insertText(QString::fromUtf8(" en cara inferior\\lateral"), format(false, true, false, 10));
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("ST −1,5 mm€\t✓ ") + QChar::LineSeparator + "fin", format(false, false, true, 14, "Liberation Serif"));
    QTextCharFormat red = format(true, true, false, 12);
    red.setForeground(QColor(200, 0, 10));
    red.setFontStrikeOut(true);
    cursor.insertText("rojo", red);
    cursor.insertBlock();
    cursor.insertBlock();
    cursor.insertText(QString::fromUtf8("Última línea sin marca 😀"), format(false, false, false, 10));

    const std::string saved = textDocumentToRtf(edited);
    QTextDocument reopened;
    ASSERT_TRUE(rtfToTextDocument(saved, reopened)) << saved;
    EXPECT_EQ(describe(reopened), describe(edited)) << saved;
    EXPECT_EQ(reopened.blockCount(), 4);
    // Saving the reopened text again changes nothing.
    EXPECT_EQ(textDocumentToRtf(reopened), saved);
}

TEST(RichTextDocument, writesOnlySevenBitText_soTheStoredFieldIsCodePageFree)
{
    QTextDocument document;
    document.setPlainText(QString::fromUtf8("Pérez ñandú € — ✓"));
    const std::string rtf = textDocumentToRtf(document);
    for (const char c : rtf) EXPECT_LT(static_cast<unsigned char>(c), 0x80u) << rtf;
    EXPECT_NE(rtf.find("\\'e9"), std::string::npos);
    EXPECT_NE(rtf.find("\\u10003?"), std::string::npos);
}

TEST(RichTextDocument, readsARichEditConclusion_withItsLastParagraphAndGroups)
{
    const std::string rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang3082{\\fonttbl{\\f0\\fnil\\fcharset0 MS Sans Serif;}}\r\n"
        "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
        "\\pard\\f0\\fs17 Prueba {\\b positiva}\\par\r\nSin cambios del {\\i ST}}";
    QTextDocument document;
    ASSERT_TRUE(rtfToTextDocument(rtf, document));
    EXPECT_EQ(document.toPlainText().toStdString(), "Prueba positiva\nSin cambios del ST");
    EXPECT_EQ(describe(document),
              "<p>[Prueba |8.500000|MS Sans Serif][positiva|b|8.500000|MS Sans Serif]"
              "<p>[Sin cambios del |8.500000|MS Sans Serif][ST|i|8.500000|MS Sans Serif]");
}

TEST(RichTextDocument, opensPlainTextAsPlainText_andRefusesItAsRichText)
{
    QTextDocument document;
    loadRichOrPlainText("Normal.\nSin arritmias.", document);
    EXPECT_EQ(document.toPlainText().toStdString(), "Normal.\nSin arritmias.");
    EXPECT_FALSE(rtfToTextDocument("Normal.", document));
    EXPECT_TRUE(document.isEmpty());
}

TEST(RichTextDocument, readsHostileText_withoutLosingWhatItCanRead)
{
    std::string rtf = "{\\rtf1\\ansi " + std::string(5000, '{') + "\\b hondo\\par " + "\\fs999999999 x\xDC";
    QTextDocument document;
    ASSERT_TRUE(rtfToTextDocument(rtf, document));
    EXPECT_EQ(document.toPlainText().toStdString(), "hondo\nx\xC3\x9C");
}

TEST(RichTextDocument, drawsRichTextReportObjects_withTheSameReader)
{
    installRtfConverter();
    TfrRichView view;
    view.setBounds(0, 0, 400, 200);
    view.loadRichText("{\\rtf1\\ansi a{\\b b}c\\par fin}");
    const auto document = view.document();
    EXPECT_EQ(document->toPlainText().toStdString(), "abc\nfin");
    TfrRichView::setConverter(nullptr);
}

} // namespace
