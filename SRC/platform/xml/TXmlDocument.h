#pragma once
// The one way the product reads and writes its XML files (tables, .study,
// .events, .report, the recording header).
//
// On disk every document is ISO-8859-1 with the declaration
// <?xml version='1.0' encoding='ISO-8859-1'?> and no indentation; in memory
// all text is UTF-8. Characters Latin-1 lacks are written as references (&#8364;).
#include <pugixml.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TAtomicFile;

class TXmlDocument {
public:
    TXmlDocument() = default;
    TXmlDocument(const TXmlDocument&) = delete;
    TXmlDocument& operator=(const TXmlDocument&) = delete;

    // A new document holding only its root element; the table files, .study
    // and the recording header carry version "1" on their root.
    static void create(TXmlDocument& doc, const char* rootName, bool withVersion = true);

    pugi::xml_document& dom() { return doc_; }
    const pugi::xml_document& dom() const { return doc_; }
    pugi::xml_node root() const { return doc_.document_element(); }

    // Writes the whole document, replacing the file.
    // Throws ETextError("error creating file") when the file cannot be
    // created or written completely (an EDiskFullError when the disk had no
    // room for it).
    void saveFile(const std::string& path) const;
    // saveFile's first half, for a document put in place together with
    // other files: every byte written and synced beside path, the file
    // then put in place by the caller (TAtomicFile::commit) or dropped with
    // the object. Throws as saveFile.
    std::unique_ptr<TAtomicFile> prepareFile(const std::string& path) const;
    // prepareFile of the document with count more children after its
    // root's own, child(i, out) appending to out the bytes nodeText gives
    // for each: a table of thousands of entries is written in one pass,
    // without a tree of them.
    std::unique_ptr<TAtomicFile> prepareFileWith(const std::string& path, size_t count,
                                                 const std::function<void(size_t, std::string&)>& child) const;
    // The bytes a node is written as within its document (ISO-8859-1,
    // characters Latin-1 lacks as references).
    static std::string nodeText(pugi::xml_node node);
    // Writes at out the bytes nodeText gives for the text [text, end) in an
    // element of its own (or, inAttribute, in an attribute's value between
    // single quotes), and answers where they end: for the texts a folder's
    // index entries hold but for rare ones, printable ASCII and letters
    // Latin-1 has, without a document. out has room for kMostBytesPerByte
    // bytes for each byte of the text. Anything else (control characters,
    // letters Latin-1 lacks, bytes that are no UTF-8, markup or quotes in an
    // attribute) answers nullptr, for the caller to write the text through a
    // document.
    static constexpr size_t kMostBytesPerByte = 5;  // "&amp;"
    static char* writeLatin1Text(char* out, const char* text, const char* end, bool inAttribute);
    // The document as the bytes that saveFile would write.
    std::string toText() const;
    // The same document as UTF-8 under a UTF-8 declaration, which every
    // reader of the product's files reads as the same text: for the one text
    // that must fit a fixed area (the recording header), where the
    // references to characters Latin-1 lacks take up to ten bytes each.
    std::string toUtf8Text() const;

    // How a loaded document holds the text of its elements. An element's
    // text is normally a child node of its own; a large document that is
    // only read (the folder's indexes: ten thousand records of twenty text
    // fields) can keep it in the element instead, half the nodes and half
    // the memory to fill. Readers that get text through xmlnode::textContent
    // see the same either way.
    enum TTextLayout { kTextNodes, kTextInElements };

    // Parses a whole file. Returns false when the bytes are not well-formed
    // XML (the caller decides whether that is an error); throws
    // ETextError("error opening file") when the file cannot be read.
    bool loadFile(const std::string& path, TTextLayout layout = kTextNodes);
    // Parses ISO-8859-1 (or declared UTF-8) bytes held in memory.
    bool loadText(std::string_view bytes, TTextLayout layout = kTextNodes);

private:
    void write(pugi::xml_writer& out) const;
    // Parses buffer_ where it lies.
    bool parse(TTextLayout layout);

    pugi::xml_document doc_;
    // The bytes of a loaded document: its names and texts point into them.
    std::string buffer_;
};

namespace xmlnode {

// The element children of a node, in document order; text between elements
// (indentation) is not a child for the product's readers.
std::vector<pugi::xml_node> elementChildren(pugi::xml_node parent);
// The first element of that name below parent, at any depth (document order).
pugi::xml_node firstDescendant(pugi::xml_node parent, const char* name);
// firstDescendant for each of `count` names, in one walk of the tree below
// parent: out[i] answers names[i] (empty when absent). Finds names met in
// the order given fastest.
void firstDescendants(pugi::xml_node parent, const char* const* names, size_t count, pugi::xml_node* out);
// Every element of that name below parent, at any depth, in document order.
std::vector<pugi::xml_node> descendants(pugi::xml_node parent, const char* name);
// All text below a node, concatenated in document order.
std::string textContent(pugi::xml_node node);
// The text content of the first descendant element of that name; empty when absent.
std::string childText(pugi::xml_node parent, const char* name);
// Appends <name>text</name> to parent and returns it.
pugi::xml_node appendTextElement(pugi::xml_node parent, const char* name, std::string_view text);

}  // namespace xmlnode
