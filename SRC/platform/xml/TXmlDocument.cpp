#include "platform/xml/TXmlDocument.h"

#include "platform/base/Errors.h"
#include "platform/files/AtomicFile.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kWriteFlags = pugi::format_raw | pugi::format_attribute_single_quote;

// The product's documents nest a few levels; the readers walk them
// recursively, so a hostile file nested thousands deep would overflow the
// stack. Such a document is refused as not well-formed.
constexpr int kMaxDepth = 128;

// Measured without recursion, by following the tree's own links.
bool nestedTooDeeply(const pugi::xml_node& top)
{
    int depth = 0;
    pugi::xml_node n = top.first_child();
    if (!n) return false;
    depth = 1;
    while (n) {
        if (depth > kMaxDepth) return true;
        if (n.first_child()) {
            n = n.first_child();
            ++depth;
            continue;
        }
        while (n && !n.next_sibling() && n != top) {
            n = n.parent();
            --depth;
        }
        if (!n || n == top) break;
        n = n.next_sibling();
    }
    return false;
}

}  // namespace

void TXmlDocument::create(TXmlDocument& doc, const char* rootName, bool withVersion)
{
    doc.doc_.reset();
    pugi::xml_node decl = doc.doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "ISO-8859-1";
    pugi::xml_node root = doc.doc_.append_child(rootName);
    if (withVersion) root.append_attribute("version") = "1";
}

std::string TXmlDocument::toText() const
{
    std::ostringstream out;
    // A document loaded from disk keeps its own declaration; one built in
    // memory without it still gets the product's declaration.
    if (doc_.first_child().type() != pugi::node_declaration) {
        out << "<?xml version='1.0' encoding='ISO-8859-1'?>";
    }
    doc_.save(out, "", kWriteFlags, pugi::encoding_latin1);
    return out.str();
}

void TXmlDocument::saveFile(const std::string& path) const
{
    // A kill or a full disk in the middle must leave the previous document.
    if (!atomicfile::replace(path, toText())) throw ETextError("error creating file");
}

bool TXmlDocument::loadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ETextError("error opening file");
    std::ostringstream bytes;
    bytes << in.rdbuf();
    if (in.bad()) throw ETextError("error opening file");
    return loadText(bytes.str());
}

bool TXmlDocument::loadText(std::string_view bytes)
{
    // pugixml reads the declared encoding (ISO-8859-1 or UTF-8) itself.
    pugi::xml_parse_result res =
        doc_.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration,
                         pugi::encoding_auto);
    if (!res || nestedTooDeeply(doc_)) {
        doc_.reset();
        return false;
    }
    return static_cast<bool>(doc_.document_element());
}

namespace xmlnode {

std::vector<pugi::xml_node> elementChildren(pugi::xml_node parent)
{
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element) out.push_back(c);
    }
    return out;
}

pugi::xml_node firstDescendant(pugi::xml_node parent, const char* name)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == name) return c;
        if (pugi::xml_node d = firstDescendant(c, name)) return d;
    }
    return {};
}

namespace {

void collect(pugi::xml_node parent, const char* name, std::vector<pugi::xml_node>& out)
{
    for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element) continue;
        if (std::string_view(c.name()) == name) out.push_back(c);
        collect(c, name, out);
    }
}

}  // namespace

std::vector<pugi::xml_node> descendants(pugi::xml_node parent, const char* name)
{
    std::vector<pugi::xml_node> out;
    collect(parent, name, out);
    return out;
}

std::string textContent(pugi::xml_node node)
{
    std::string out;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) out += c.value();
        else if (c.type() == pugi::node_element) out += textContent(c);
    }
    return out;
}

std::string childText(pugi::xml_node parent, const char* name)
{
    pugi::xml_node n = firstDescendant(parent, name);
    return n ? textContent(n) : std::string();
}

pugi::xml_node appendTextElement(pugi::xml_node parent, const char* name, std::string_view text)
{
    pugi::xml_node e = parent.append_child(name);
    if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
    return e;
}

}  // namespace xmlnode
