#include "platform/base/Errors.h"
#include "platform/xml/TXmlDocument.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(XmlDocument, writesLatin1WithTheProductsDeclaration)
{
    TTempDir dir;
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    xmlnode::appendTextElement(doc.root(), "name", "Pe\xC3\xB1" "a");  // UTF-8 ñ in memory
    doc.saveFile(dir.file("s.study"));
    EXPECT_EQ(readFileBytes(dir.file("s.study")),
              "<?xml version='1.0' encoding='ISO-8859-1'?><ergoStudy version='1'><name>Pe\xF1" "a</name></ergoStudy>");
}

// A character ISO-8859-1 lacks is written as a character reference wherever
// XML reads one, and the document read back holds it as typed.
TEST(XmlDocument, charactersOutsideLatin1AreWrittenAsReferencesAndReadBack)
{
    const std::string kDeclaration = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    const std::string euro = "\u20ac";
    struct Case {
        const char* name;
        std::string source;  // UTF-8, as a document in memory holds it
        std::string written;
    };
    const Case cases[] = {
        {"text", "<r><a>20 " + euro + " \u201cs\u00ed\u201d \u2013 \u2265 \u00b5</a></r>",
         "<r><a>20 &#8364; &#8220;s\xED&#8221; &#8211; &#8805; \xB5</a></r>"},
        {"attribute", "<r><e description='ST \u2265 1 mm'/></r>", "<r><e description='ST &#8805; 1 mm'/></r>"},
        {"outside the basic plane", "<r><a>\U0001F600</a></r>", "<r><a>&#128512;</a></r>"},
        {"escapes around it", "<r><a>&lt;" + euro + "&amp;</a></r>", "<r><a>&lt;&#8364;&amp;</a></r>"},
        // No reference is read inside CDATA: the section is closed around it.
        {"CDATA", "<r><a><![CDATA[{\\rtf " + euro + "}]]></a></r>",
         "<r><a><![CDATA[{\\rtf ]]>&#8364;<![CDATA[}]]></a></r>"},
    };
    TTempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXmlDocument doc;
        ASSERT_TRUE(doc.loadText(c.source));
        const std::string expectedText = xmlnode::textContent(doc.root());
        const std::string expectedAttribute = xmlnode::firstDescendant(doc.root(), "e").attribute("description").value();
        doc.saveFile(dir.file("d"));
        EXPECT_EQ(readFileBytes(dir.file("d")), kDeclaration + c.written);
        TXmlDocument back;
        ASSERT_TRUE(back.loadFile(dir.file("d")));
        EXPECT_EQ(xmlnode::textContent(back.root()), expectedText);
        EXPECT_EQ(xmlnode::firstDescendant(back.root(), "e").attribute("description").value(), expectedAttribute);
    }
    // Where XML reads no reference, nothing but the old '?' can stand.
    TXmlDocument comment;
    TXmlDocument::create(comment, "r", false);
    comment.root().append_child(pugi::node_comment).set_value((" " + euro + " ").c_str());
    xmlnode::appendTextElement(comment.root(), "a", euro);
    EXPECT_EQ(comment.toText(), kDeclaration + "<r><!-- ? --><a>&#8364;</a></r>");
}

// The writer hands the text over in pieces that can end inside a character:
// each one is still written whole, as the document read back shows.
TEST(XmlDocument, aLargeDocumentKeepsEveryCharacterOutsideLatin1)
{
    TTempDir dir;
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back(std::string(static_cast<size_t>(i % 7), 'x') + "\u20ac\u2013\U0001F600\u00f3" + std::to_string(i));
        xmlnode::appendTextElement(doc.root(), "v", texts.back());
    }
    doc.saveFile(dir.file("s.study"));
    const std::string bytes = readFileBytes(dir.file("s.study"));
    EXPECT_EQ(bytes, doc.toText());
    EXPECT_EQ(bytes.find('?', bytes.find("?>") + 2), std::string::npos);
    TXmlDocument back;
    ASSERT_TRUE(back.loadFile(dir.file("s.study")));
    const std::vector<pugi::xml_node> read = xmlnode::elementChildren(back.root());
    ASSERT_EQ(read.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) ASSERT_EQ(xmlnode::textContent(read[i]), texts[i]) << i;
}

// The file is written as it is produced, in many pieces: they must add up
// to the very text of the document, Latin-1 characters across their edges
// included.
TEST(XmlDocument, aLargeDocumentIsSavedAsItsText)
{
    TTempDir dir;
    TXmlDocument doc;
    TXmlDocument::create(doc, "ergoStudy");
    for (int i = 0; i < 5000; ++i) xmlnode::appendTextElement(doc.root(), "v", "Recuperaci\xC3\xB3n " + std::to_string(i));
    doc.saveFile(dir.file("s.study"));
    const std::string text = doc.toText();
    EXPECT_GT(text.size(), 100000u);
    EXPECT_EQ(readFileBytes(dir.file("s.study")), text);
}

// Loading parses the bytes where they lie: the document must hold them
// itself, whatever becomes of the file or of the caller's text.
TEST(XmlDocument, aLoadedDocumentKeepsItsOwnBytes)
{
    TTempDir dir;
    writeFileBytes(dir.file("t"), "<?xml version='1.0' encoding='ISO-8859-1'?><t><a>uno</a></t>");
    TXmlDocument fromFile;
    ASSERT_TRUE(fromFile.loadFile(dir.file("t")));
    writeFileBytes(dir.file("t"), "<?xml version='1.0' encoding='ISO-8859-1'?><t><a>dos</a></t>");
    TXmlDocument fromText;
    {
        const std::string bytes = "<t><a>tres</a></t>";
        ASSERT_TRUE(fromText.loadText(bytes));
    }
    EXPECT_EQ(xmlnode::childText(fromFile.root(), "a"), "uno");
    EXPECT_EQ(xmlnode::childText(fromText.root(), "a"), "tres");
}

TEST(XmlDocument, readsLatin1IntoUtf8AndRoundTripsBytes)
{
    TTempDir dir;
    const std::string bytes =
        "<?xml version='1.0' encoding='ISO-8859-1'?><t version='1'><a><b>Recuperaci\xF3n</b></a><b>x</b></t>";
    writeFileBytes(dir.file("t"), bytes);
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadFile(dir.file("t")));
    // The first descendant of that name in document order, not the direct child.
    EXPECT_EQ(xmlnode::childText(doc.root(), "b"), "Recuperaci\xC3\xB3n");
    EXPECT_EQ(xmlnode::childText(doc.root(), "missing"), "");
    doc.saveFile(dir.file("t2"));
    EXPECT_EQ(readFileBytes(dir.file("t2")), bytes);
}

// The folder's indexes are loaded with each element's text held in the
// element; every reader goes through textContent and must see the same text
// as from the usual layout, whatever mix of text, children, CDATA and
// escapes an element holds.
TEST(XmlDocument, textInElements_readsTheSameTextAsTextNodes)
{
    const char* const cases[] = {
        "<r><a>uno</a><b/><c></c></r>",
        "<r><a>x &amp; y &lt;z&gt;</a></r>",
        "<r><a>antes<b>dentro</b>despu\xC3\xA9s</a></r>",
        "<r><a><b>solo hijo</b></a></r>",
        "<r><a><![CDATA[{\\rtf1 <b>}]]></a><a>t<![CDATA[c]]>u</a></r>",
        "<r><a>  espacios  </a><a>\n  </a><a>l\xC3\xADnea\n2</a></r>",
        "<?xml version='1.0' encoding='ISO-8859-1'?><r><a id='7'>Garc\xED" "a</a><p type='TREADMILL'/></r>",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        TXmlDocument nodes;
        TXmlDocument inElements;
        ASSERT_TRUE(nodes.loadText(text));
        ASSERT_TRUE(inElements.loadText(text, TXmlDocument::kTextInElements));
        // Every element, parents before their children.
        const auto elements = [](const TXmlDocument& d) {
            std::vector<pugi::xml_node> out{d.root()};
            for (size_t i = 0; i < out.size(); ++i) {
                for (pugi::xml_node c : xmlnode::elementChildren(out[i])) out.push_back(c);
            }
            return out;
        };
        const std::vector<pugi::xml_node> a = elements(nodes);
        const std::vector<pugi::xml_node> b = elements(inElements);
        ASSERT_EQ(a.size(), b.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_STREQ(a[i].name(), b[i].name());
            EXPECT_EQ(xmlnode::textContent(a[i]), xmlnode::textContent(b[i])) << a[i].name();
        }
        EXPECT_EQ(inElements.toText(), nodes.toText());
    }
}

TEST(XmlDocument, elementChildrenSkipIndentationAndComments)
{
    TXmlDocument doc;
    ASSERT_TRUE(doc.loadText("<r>\n  <a/>\n  <!-- c -->\n  <b/>\n</r>"));
    auto kids = xmlnode::elementChildren(doc.root());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_STREQ(kids[1].name(), "b");
}

TEST(XmlDocument, failuresAreToldApart)
{
    TTempDir dir;
    TXmlDocument doc;
    EXPECT_THROW(doc.loadFile(dir.file("absent")), ETextError);
    writeFileBytes(dir.file("bad"), "<r><a></r>");
    EXPECT_FALSE(doc.loadFile(dir.file("bad")));
    EXPECT_FALSE(doc.loadText(""));
    EXPECT_THROW(doc.saveFile(dir.file("no/such/folder/file")), ETextError);
}

}  // namespace

namespace {

std::string nested(int depth)
{
    std::string text = "<?xml version='1.0' encoding='ISO-8859-1'?>";
    for (int i = 0; i < depth; ++i) text += "<e>";
    for (int i = 0; i < depth; ++i) text += "</e>";
    return text;
}

TEST(XmlDocument, deepNesting_isRefusedWithoutExhaustingTheStack)
{
    TXmlDocument doc;
    // Every document the product writes nests a few levels: those still read.
    ASSERT_TRUE(doc.loadText(nested(100)));
    EXPECT_EQ(xmlnode::descendants(doc.root(), "e").size(), 99u);
    // A hostile file nested 100 000 deep would crash the recursive readers.
    EXPECT_FALSE(doc.loadText(nested(100000)));
    EXPECT_FALSE(doc.root());
    // Deep but wide documents are measured per branch, not in total.
    std::string wide = "<r>";
    for (int i = 0; i < 1000; ++i) wide += "<a><b><c/></b></a>";
    EXPECT_TRUE(doc.loadText(wide + "</r>"));
}

TEST(XmlDocument, failedSave_leavesThePreviousDocumentWhole)
{
    TTempDir dir;
    const std::string path = dir.file("t");
    TXmlDocument doc;
    TXmlDocument::create(doc, "t");
    doc.saveFile(path);
    const std::string before = readFileBytes(path);
    for (int i = 0; i < 5000; ++i) xmlnode::appendTextElement(doc.root(), "value", "0123456789");
    // A file-size limit stands in for a full disk.
    EXPECT_THROW(withFileSizeLimit(4096, [&] { doc.saveFile(path); }), ETextError);
    EXPECT_EQ(readFileBytes(path), before);
    EXPECT_EQ(filesIn(dir.path()), 1u);
}

}  // namespace
