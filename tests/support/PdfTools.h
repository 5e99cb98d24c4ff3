#pragma once
// Reads exported PDF files back with poppler's command-line tools, so tests
// check what a viewer shows rather than how the file is written.
#include "platform/base/NumberText.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

namespace pdftools {

inline std::string quoted(const std::string& path)
{
    std::string out = "'";
    for (const char c : path) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string run(const std::string& command)
{
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) out.append(buffer.data(), n);
    pclose(pipe);
    return out;
}

// Runs a poppler tool on a PDF the product wrote and returns what it
// printed. Whatever the tool says on its error stream about the file (a
// text map it cannot read, a broken table) fails the calling test: a viewer
// would stumble where poppler only warns, so a file that draws right but
// draws a warning is still a faulty file.
inline std::string read(const std::string& command, const std::string& pdf)
{
    // Without the tool there is nothing to read: the test skips on that.
    const std::string tool = command.substr(0, command.find(' '));
    if (run("command -v " + tool + " 2>/dev/null").empty()) return {};
    char said[] = "/tmp/pdftools-said-XXXXXX";
    const int handle = mkstemp(said);
    if (handle < 0) {
        ADD_FAILURE() << "no temporary file for what poppler says";
        return run(command + " 2>/dev/null");
    }
    close(handle);
    const std::string out = run(command + " 2>" + quoted(said));
    std::string complaints;
    if (FILE* file = std::fopen(said, "rb")) {
        std::array<char, 4096> buffer{};
        size_t n = 0;
        while ((n = std::fread(buffer.data(), 1, buffer.size(), file)) > 0) complaints.append(buffer.data(), n);
        std::fclose(file);
    }
    std::remove(said);
    EXPECT_EQ(complaints, "") << "poppler finds fault with " << pdf << " (" << tool << ")";
    return out;
}

// Whether pdftotext can be run here. A test skips only when it cannot: a
// page missing or a file cut short also reads as no text, and that is a
// fault the test is there to catch.
inline bool installed()
{
    return !run("command -v pdftotext 2>/dev/null").empty();
}

// The text of the document (or of one page), in reading order; `layout`
// keeps the lines' horizontal placement.
inline std::string text(const std::string& pdf, int page = 0, bool layout = false)
{
    std::string options = layout ? " -layout" : "";
    if (page > 0) options += " -f " + std::to_string(page) + " -l " + std::to_string(page);
    return read("pdftotext -enc UTF-8" + options + " " + quoted(pdf) + " -", pdf);
}

// Words with their boxes, as pdftotext's -bbox HTML.
inline std::string boxes(const std::string& pdf, int page = 1)
{
    return read("pdftotext -enc UTF-8 -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " " +
                    quoted(pdf) + " -",
                pdf);
}

inline std::string info(const std::string& pdf)
{
    return read("pdfinfo -f 1 -l 1000 " + quoted(pdf), pdf);
}

inline int pageCount(const std::string& pdf)
{
    const std::string report = info(pdf);
    const auto at = report.find("Pages:");
    return at == std::string::npos ? -1 : std::stoi(report.substr(at + 6));
}

// "595 x 841" for the given page, as pdfinfo states it.
inline std::string pageSize(const std::string& pdf, int page)
{
    const std::string report = info(pdf);
    char key[32];
    std::snprintf(key, sizeof key, "Page %4d size:", page);
    const auto at = report.find(key);
    if (at == std::string::npos) return {};
    const auto start = report.find_first_not_of(' ', at + std::string(key).size());
    const auto end = report.find(" pts", start);
    return report.substr(start, end - start);
}

// Rough word box lookup in the -bbox output: the first word equal to `word`.
struct TWordBox {
    bool found = false;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
};

inline TWordBox findWord(const std::string& bbox, const std::string& word)
{
    TWordBox box;
    const std::string closing = ">" + word + "</word>";
    const auto end = bbox.find(closing);
    if (end == std::string::npos) return box;
    const auto start = bbox.rfind("<word", end);
    const std::string tag = bbox.substr(start, end - start);
    auto value = [&](const char* name) {
        const auto at = tag.find(std::string(name) + "=\"");
        return at == std::string::npos ? 0.0 : numtext::parseDouble(tag.substr(at + std::string(name).size() + 2)).value_or(0.0);
    };
    box.found = true;
    box.xMin = value("xMin");
    box.yMin = value("yMin");
    box.xMax = value("xMax");
    box.yMax = value("yMax");
    return box;
}

} // namespace pdftools

// Skips the test when pdftotext is not installed, and fails it when the
// text it read of the PDF (a string, or a list of pages) is empty.
#define ASSERT_READ_FROM_PDF(text)                                                                                 \
    do {                                                                                                           \
        if (!pdftools::installed()) GTEST_SKIP() << "pdftotext is not installed";                                  \
        ASSERT_FALSE((text).empty()) << "pdftotext read no text of the PDF: a page missing or the file cut short"; \
    } while (false)

#include <zlib.h>

namespace pdftools {

// Every Flate stream of the file inflated and joined, so a test can read
// the page content operators (line widths, dash arrays, image placement).
inline std::string inflatedStreams(const std::string& bytes)
{
    std::string out;
    size_t at = 0;
    while ((at = bytes.find("stream", at)) != std::string::npos) {
        if (at >= 3 && bytes.compare(at - 3, 3, "end") == 0) {
            at += 6;
            continue;
        }
        size_t start = at + 6;
        if (start < bytes.size() && bytes[start] == '\r') ++start;
        if (start < bytes.size() && bytes[start] == '\n') ++start;
        const size_t end = bytes.find("endstream", start);
        if (end == std::string::npos) break;
        z_stream z{};
        inflateInit(&z);
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + start));
        z.avail_in = static_cast<uInt>(end - start);
        std::string chunk(1 << 16, '\0');
        int status = Z_OK;
        while (status == Z_OK) {
            z.next_out = reinterpret_cast<Bytef*>(chunk.data());
            z.avail_out = static_cast<uInt>(chunk.size());
            status = inflate(&z, Z_NO_FLUSH);
            if (status == Z_OK || status == Z_STREAM_END) out.append(chunk.data(), chunk.size() - z.avail_out);
        }
        inflateEnd(&z);
        out += "\n";
        at = end + 9;
    }
    return out;
}

} // namespace pdftools
