#include "platform/xml/TXmlDocument.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/base/Windows1252.h"
#include "platform/files/AtomicFile.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <memory>

namespace {

// The declaration is the document's own or the product's (write below),
// never a second one of the library's.
constexpr unsigned kWriteFlags = pugi::format_raw | pugi::format_attribute_single_quote | pugi::format_no_declaration;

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

// Turns the UTF-8 text of the document, as the XML writer produces it, into
// ISO-8859-1. A character Latin-1 lacks (the euro sign, typographic quotes,
// dashes pasted from a word processor) becomes a character reference where XML
// decodes one (text and attribute values), so every reader gets back what
// was typed; a CDATA section is closed around the reference. Only in names,
// comments and processing instructions, where no reference is read, does
// such a character become '?'. The writer hands its text over in pieces that
// may end inside a character or inside markup: both are carried over.
class TLatin1Writer : public pugi::xml_writer {
public:
    explicit TLatin1Writer(pugi::xml_writer& target) : target_(target) {}

    void write(const void* data, size_t size) override
    {
        pending_.append(static_cast<const char*>(data), size);
        const size_t complete = completeLength(pending_);
        convert(std::string_view(pending_).substr(0, complete));
        pending_.erase(0, complete);
    }

    // Whatever is still held: bytes that never became a character.
    void finish()
    {
        convert(pending_);
        pending_.clear();
    }

private:
    enum TState { kText, kMarkupStart, kBang, kTag, kAttribute, kCdata, kComment, kInstruction, kDoctype };

    // The length of the longest prefix that does not end inside a UTF-8
    // sequence still to be completed by the next piece.
    static size_t completeLength(std::string_view bytes)
    {
        const size_t size = bytes.size();
        for (size_t back = 1; back <= 3 && back <= size; ++back) {
            const auto byte = static_cast<unsigned char>(bytes[size - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const size_t length = (byte & 0xE0) == 0xC0 ? 2 : (byte & 0xF0) == 0xE0 ? 3 : (byte & 0xF8) == 0xF0 ? 4 : 1;
            return length > back ? size - back : size;
        }
        return size;
    }

    void convert(std::string_view utf8)
    {
        std::string out;
        out.reserve(utf8.size());
        for (const char32_t c : utf8ToUnicode(utf8)) {
            if (c <= 0xFF) {
                out.push_back(static_cast<char>(c));
                step(c);
                continue;
            }
            // A malformed byte arrives as U+FFFD, which no reference should
            // make look like typed text.
            const std::string reference = c == 0xFFFD ? std::string() : "&#" + std::to_string(static_cast<unsigned long>(c)) + ";";
            if (reference.empty()) {
                out.push_back('?');
            } else if (state_ == kText || state_ == kAttribute) {
                out += reference;
            } else if (state_ == kCdata) {
                out += "]]>" + reference + "<![CDATA[";
            } else {
                out.push_back('?');
            }
            recent_ = 0;
        }
        target_.write(out.data(), out.size());
    }

    // Follows the markup the writer produces (well-formed, with '<' and '&'
    // escaped in text and the attribute's own quote escaped in its value).
    void step(char32_t c)
    {
        switch (state_) {
        case kText:
            if (c == '<') state_ = kMarkupStart;
            break;
        case kMarkupStart:
            state_ = c == '!' ? kBang : c == '?' ? kInstruction : kTag;
            break;
        case kBang:
            state_ = c == '[' ? kCdata : c == '-' ? kComment : kDoctype;
            depth_ = 0;
            break;
        case kTag:
            if (c == '\'' || c == '"') {
                quote_ = c;
                state_ = kAttribute;
            } else if (c == '>') {
                state_ = kText;
            }
            break;
        case kAttribute:
            if (c == quote_) state_ = kTag;
            break;
        case kCdata:
            if (c == '>' && recent_ == (']' << 8 | ']')) state_ = kText;
            break;
        case kComment:
            if (c == '>' && recent_ == ('-' << 8 | '-')) state_ = kText;
            break;
        case kInstruction:
            if (c == '>' && (recent_ & 0xFF) == '?') state_ = kText;
            break;
        case kDoctype:
            if (c == '[') ++depth_;
            else if (c == ']') --depth_;
            else if (c == '>' && depth_ <= 0) state_ = kText;
            break;
        }
        recent_ = (recent_ << 8 | (c & 0xFF)) & 0xFFFF;
    }

    pugi::xml_writer& target_;
    std::string pending_;
    TState state_ = kText;
    char32_t quote_ = 0;
    int depth_ = 0;
    // The last two characters, for the ends of sections ("]]>", "-->", "?>").
    unsigned recent_ = 0;
};

}  // namespace

void TXmlDocument::create(TXmlDocument& doc, const char* rootName, bool withVersion)
{
    doc.doc_.reset();
    doc.buffer_.clear();
    pugi::xml_node decl = doc.doc_.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "ISO-8859-1";
    pugi::xml_node root = doc.doc_.append_child(rootName);
    if (withVersion) root.append_attribute("version") = "1";
}

namespace {

struct TStringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

bool declaresLatin1(const pugi::xml_node& declaration)
{
    const char* encoding = declaration.attribute("encoding").value();
    return ::strcasecmp(encoding, "ISO-8859-1") == 0 || ::strcasecmp(encoding, "latin1") == 0;
}

}  // namespace

void TXmlDocument::write(pugi::xml_writer& out) const
{
    // A document loaded from disk keeps its own declaration when it names
    // the bytes written under it; one built in memory without it, or loaded
    // under another encoding (a recording header in UTF-8), gets the
    // product's declaration instead.
    const pugi::xml_node own = doc_.first_child();
    const bool hasOwn = own.type() == pugi::node_declaration;
    const bool keepOwn = hasOwn && declaresLatin1(own);
    if (!keepOwn) {
        static constexpr std::string_view declaration = "<?xml version='1.0' encoding='ISO-8859-1'?>";
        out.write(declaration.data(), declaration.size());
    }
    TLatin1Writer latin1(out);
    if (hasOwn && !keepOwn) {
        for (pugi::xml_node n = own.next_sibling(); n; n = n.next_sibling()) {
            n.print(latin1, "", kWriteFlags, pugi::encoding_utf8);
        }
    } else {
        doc_.save(latin1, "", kWriteFlags, pugi::encoding_utf8);
    }
    latin1.finish();
}

std::string TXmlDocument::toText() const
{
    TStringWriter writer;
    write(writer);
    return std::move(writer.text);
}

std::string TXmlDocument::toUtf8Text() const
{
    TStringWriter writer;
    static constexpr std::string_view declaration = "<?xml version='1.0' encoding='UTF-8'?>";
    writer.write(declaration.data(), declaration.size());
    for (pugi::xml_node n = doc_.first_child(); n; n = n.next_sibling()) {
        if (n.type() != pugi::node_declaration) n.print(writer, "", kWriteFlags, pugi::encoding_utf8);
    }
    return std::move(writer.text);
}

void TXmlDocument::saveFile(const std::string& path) const
{
    // A kill or a full disk in the middle must leave the previous document.
    const std::unique_ptr<TAtomicFile> file = prepareFile(path);
    if (!file->commit()) diskfull::fail("error creating file", errno, path);
}

std::unique_ptr<TAtomicFile> TXmlDocument::prepareFile(const std::string& path) const
{
    // The text goes straight to the temporary file: a study with two hours
    // of trends would otherwise be held whole in memory once more.
    struct TFileWriter : pugi::xml_writer {
        TAtomicFile& file;
        bool ok = true;
        explicit TFileWriter(TAtomicFile& f) : file(f) {}
        void write(const void* data, size_t size) override
        {
            if (ok) ok = file.write(std::string_view(static_cast<const char*>(data), size));
        }
    };
    auto file = std::make_unique<TAtomicFile>(path);
    if (!file->isOpen()) diskfull::fail("error creating file", errno, path);
    TFileWriter writer(*file);
    write(writer);
    if (!writer.ok || !file->prepare()) diskfull::fail("error creating file", errno, path);
    return file;
}

std::string TXmlDocument::nodeText(pugi::xml_node node)
{
    TStringWriter writer;
    TLatin1Writer latin1(writer);
    node.print(latin1, "", kWriteFlags, pugi::encoding_utf8);
    latin1.finish();
    return std::move(writer.text);
}

std::unique_ptr<TAtomicFile> TXmlDocument::prepareFileWith(const std::string& path, size_t count,
                                                          const std::function<void(size_t, std::string&)>& child) const
{
    // An element without children is written closed in itself, so the
    // root's start and end are only those of a root that has some.
    if (count == 0) return prepareFile(path);
    // What the document writes before and after a last child of the root's.
    TXmlDocument framed;
    framed.doc_.reset(doc_);
    const pugi::xml_node mark = framed.root().append_child("mark");
    const std::string whole = framed.toText();
    const std::string markText = nodeText(mark);
    const size_t at = whole.rfind(markText);
    const std::string_view text(whole);
    const std::string_view head = text.substr(0, at);
    const std::string_view tail = text.substr(at + markText.size());

    auto file = std::make_unique<TAtomicFile>(path);
    if (!file->isOpen()) diskfull::fail("error creating file", errno, path);
    // The entries are gathered in blocks of some hundred kilobytes: a write
    // for each of fifty thousand would cost more than making their bytes.
    constexpr size_t kBlock = size_t{1} << 18;
    std::string block;
    block.reserve(kBlock + 4096);
    bool ok = file->write(head);
    for (size_t i = 0; ok && i < count; ++i) {
        child(i, block);
        if (block.size() >= kBlock) {
            ok = file->write(block);
            block.clear();
        }
    }
    ok = ok && file->write(block);
    ok = ok && file->write(tail);
    if (!ok || !file->prepare()) diskfull::fail("error creating file", errno, path);
    return file;
}

namespace {

// What nodeText makes of a byte of printable ASCII: in an element's text
// the markup characters become references and quotes stay; in an attribute
// between single quotes only the plainest bytes are taken here.
enum TByteKind : unsigned char { kOther, kPlain, kAmpersand, kLess, kGreater, kQuote };

constexpr std::array<TByteKind, 256> byteKinds()
{
    std::array<TByteKind, 256> kinds{};
    for (int c = 0x20; c < 0x7F; ++c) kinds[c] = kPlain;
    kinds['&'] = kAmpersand;
    kinds['<'] = kLess;
    kinds['>'] = kGreater;
    kinds['\''] = kQuote;
    kinds['"'] = kQuote;
    return kinds;
}

constexpr std::array<TByteKind, 256> kByteKinds = byteKinds();

char* put(char* out, std::string_view bytes)
{
    std::memcpy(out, bytes.data(), bytes.size());
    return out + bytes.size();
}

}  // namespace

char* TXmlDocument::writeLatin1Text(char* out, const char* text, const char* end, bool inAttribute)
{
    while (text < end) {
        const auto c = static_cast<unsigned char>(*text);
        switch (kByteKinds[c]) {
        case kPlain:
            *out++ = static_cast<char>(c);
            ++text;
            continue;
        case kQuote:
            if (inAttribute) return nullptr;
            *out++ = static_cast<char>(c);
            ++text;
            continue;
        case kAmpersand:
            if (inAttribute) return nullptr;
            out = put(out, "&amp;");
            ++text;
            continue;
        case kLess:
            if (inAttribute) return nullptr;
            out = put(out, "&lt;");
            ++text;
            continue;
        case kGreater:
            if (inAttribute) return nullptr;
            out = put(out, "&gt;");
            ++text;
            continue;
        case kOther:
            break;
        }
        // A letter of Latin-1's upper half, two bytes in UTF-8, is its one
        // byte on disk.
        if ((c == 0xC2 || c == 0xC3) && end - text >= 2 && (static_cast<unsigned char>(text[1]) & 0xC0) == 0x80) {
            *out++ = static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(text[1]) & 0x3F));
            text += 2;
            continue;
        }
        return nullptr;
    }
    return out;
}

bool TXmlDocument::loadFile(const std::string& path, TTextLayout layout)
{
    // One buffer, parsed where it lies: the index of a large folder is tens
    // of megabytes, and every copy of it is memory the process keeps.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> in(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!in) throw EOpenError("error opening file", errno, path);
    std::error_code ec;
    const std::uintmax_t expected = std::filesystem::file_size(path, ec);
    doc_.reset();
    buffer_.clear();
    if (!ec) buffer_.reserve(static_cast<size_t>(expected));
    char chunk[65536];
    size_t n = 0;
    while ((n = std::fread(chunk, 1, sizeof chunk, in.get())) > 0) buffer_.append(chunk, n);
    if (std::ferror(in.get())) {
        const int error = errno;
        buffer_.clear();
        throw EOpenError("error opening file", error, path);
    }
    return parse(layout);
}

bool TXmlDocument::loadText(std::string_view bytes, TTextLayout layout)
{
    doc_.reset();
    buffer_.assign(bytes);
    return parse(layout);
}

bool TXmlDocument::parse(TTextLayout layout)
{
    // pugixml reads the declared encoding (ISO-8859-1 or UTF-8) itself; the
    // text of a document in plain ASCII stays in the buffer, which must live
    // as long as the document does.
    unsigned options = pugi::parse_default | pugi::parse_declaration;
    if (layout == kTextInElements) options |= pugi::parse_embed_pcdata;
    pugi::xml_parse_result res = doc_.load_buffer_inplace(buffer_.data(), buffer_.size(), options, pugi::encoding_auto);
    if (!res || nestedTooDeeply(doc_)) {
        doc_.reset();
        buffer_.clear();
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

void firstDescendants(pugi::xml_node parent, const char* const* names, size_t count, pugi::xml_node* out)
{
    for (size_t i = 0; i < count; ++i) out[i] = pugi::xml_node();
    size_t found = 0;
    size_t next = 0;  // the name after the last one found: usually the very next element
    pugi::xml_node n = parent.first_child();
    while (n && found < count) {
        if (n.type() == pugi::node_element) {
            const char* name = n.name();
            size_t i = next;
            for (size_t tried = 0; tried < count; ++tried, i = i + 1 == count ? 0 : i + 1) {
                if (!out[i] && std::strcmp(names[i], name) == 0) {
                    out[i] = n;
                    ++found;
                    next = i + 1 == count ? 0 : i + 1;
                    break;
                }
            }
        }
        // Document order: into the children, else on to the next sibling of
        // the nearest ancestor below parent that has one.
        if (n.type() == pugi::node_element && n.first_child()) {
            n = n.first_child();
            continue;
        }
        while (n && n != parent && !n.next_sibling()) n = n.parent();
        n = (n && n != parent) ? n.next_sibling() : pugi::xml_node();
    }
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
    // An element's own value is the text it holds when loaded as
    // kTextInElements; otherwise it is empty.
    std::string out = node.type() == pugi::node_element ? node.value() : "";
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
    // Text stops at a zero byte, as a C string would; the trend lists of a
    // long test are megabytes and are copied once, not twice.
    text = text.substr(0, text.find('\0'));
    if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.data(), text.size());
    return e;
}

}  // namespace xmlnode
