#include "platform/pdf/TPdfDoc.h"

#include <hpdf.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/base/Windows1252.h"
#include "platform/pdf/EPdfError.h"
#include "platform/pdf/TPdfCanvas.h"

namespace {

const char* standardFontOf(const std::string& name)
{
    if (name == "Arial-Bold") return "Helvetica-Bold";
    if (name == "Arial-Italic") return "Helvetica-Oblique";
    if (name == "Arial-BoldItalic") return "Helvetica-BoldOblique";
    return "Helvetica";
}

std::string hex(unsigned long value)
{
    char text[24];
    std::snprintf(text, sizeof text, "0x%04lX", value);
    return text;
}

} // namespace

// Called by libharu from inside its C code: it must only record.
void TPdfDoc::onError(unsigned long error, unsigned long detail, void* self)
{
    auto* doc = static_cast<TPdfDoc*>(self);
    if (!doc->failed_) {
        doc->error_ = error;
        doc->detail_ = detail;
    }
    doc->failed_ = true;
}

TPdfDoc::TPdfDoc()
{
    doc_ = HPDF_New(&TPdfDoc::onError, this);
    if (!doc_) throw EPdfError("PDF document could not be created");
    canvas_ = std::make_unique<TPdfCanvas>(*this);
}

TPdfDoc::~TPdfDoc()
{
    HPDF_Free(static_cast<HPDF_Doc>(doc_));
}

void TPdfDoc::check(const char* step)
{
    if (!failed_) return;
    const unsigned long error = error_;
    const unsigned long detail = detail_;
    failed_ = false;
    error_ = detail_ = 0;
    HPDF_ResetError(static_cast<HPDF_Doc>(doc_));
    throw EPdfError(std::string("PDF ") + step + " failed (libharu error " + hex(error) + ", detail " +
                    std::to_string(detail) + ")");
}

void TPdfDoc::NewDoc()
{
    auto* doc = static_cast<HPDF_Doc>(doc_);
    HPDF_NewDoc(doc);
    check("new document");
    HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
    check("compression");
    canvas_->setPage(nullptr);
    pageCount_ = 0;
    images_.clear();
    xobjects_.clear();
    fonts_.clear();
    widths_.clear();
}

void TPdfDoc::setInfo(const TPdfInfo& info)
{
    auto* doc = static_cast<HPDF_Doc>(doc_);
    auto set = [&](HPDF_InfoType type, const std::string& value) {
        if (value.empty()) return;
        HPDF_SetInfoAttr(doc, type, utf8ToWindows1252(value).c_str());
        check("document information");
    };
    set(HPDF_INFO_TITLE, info.title);
    set(HPDF_INFO_AUTHOR, info.author);
    set(HPDF_INFO_CREATOR, info.creator);
}

void TPdfDoc::AddPage()
{
    HPDF_Page page = HPDF_AddPage(static_cast<HPDF_Doc>(doc_));
    check("new page");
    canvas_->setPage(page);
    ++pageCount_;
}

TPdfCanvas& TPdfDoc::Canvas()
{
    return *canvas_;
}

void* TPdfDoc::font(const std::string& name)
{
    const std::string standard = standardFontOf(name);
    const auto found = fonts_.find(standard);
    if (found != fonts_.end()) return found->second;
    HPDF_Font font = HPDF_GetFont(static_cast<HPDF_Doc>(doc_), standard.c_str(), "WinAnsiEncoding");
    check("font");
    fonts_[standard] = font;
    return font;
}

const std::array<int, 256>& TPdfDoc::glyphWidths(const std::string& fontName)
{
    const std::string standard = standardFontOf(fontName);
    const auto found = widths_.find(standard);
    if (found != widths_.end()) return found->second;
    auto* handle = static_cast<HPDF_Font>(font(fontName));
    std::array<int, 256> widths{};
    for (int byte = 1; byte < 256; ++byte) {
        const auto b = static_cast<HPDF_BYTE>(byte);
        widths[static_cast<std::size_t>(byte)] = static_cast<int>(HPDF_Font_TextWidth(handle, &b, 1).width);
    }
    check("text width");
    return widths_[standard] = widths;
}

TPdfImage* TPdfDoc::createJpegImage(std::string_view jpegBytes)
{
    HPDF_Image image = HPDF_LoadJpegImageFromMem(static_cast<HPDF_Doc>(doc_),
                                                 reinterpret_cast<const HPDF_BYTE*>(jpegBytes.data()),
                                                 static_cast<HPDF_UINT>(jpegBytes.size()));
    check("JPEG image");
    // libharu refuses some damaged files without calling its error handler.
    if (!image) throw EPdfError("PDF JPEG image failed (not a readable JPEG file)");
    images_.push_back(std::unique_ptr<TPdfImage>(new TPdfImage(
        image, static_cast<int>(HPDF_Image_GetWidth(image)), static_cast<int>(HPDF_Image_GetHeight(image)))));
    return images_.back().get();
}

TPdfImage* TPdfDoc::createRawImage(int width, int height, int channels, const std::uint8_t* pixels)
{
    if (width <= 0 || height <= 0 || (channels != 1 && channels != 3) || !pixels)
        throw EPdfError("PDF image has no pixels");
    HPDF_Image image = HPDF_LoadRawImageFromMem(static_cast<HPDF_Doc>(doc_), pixels, static_cast<HPDF_UINT>(width),
                                                static_cast<HPDF_UINT>(height),
                                                channels == 1 ? HPDF_CS_DEVICE_GRAY : HPDF_CS_DEVICE_RGB, 8);
    check("bitmap image");
    if (!image) throw EPdfError("PDF bitmap image failed");
    images_.push_back(std::unique_ptr<TPdfImage>(new TPdfImage(image, width, height)));
    return images_.back().get();
}

void TPdfDoc::AddXObject(const std::string& name, TPdfImage* image)
{
    xobjects_[name] = image;
}

TPdfImage* TPdfDoc::findXObject(const std::string& name) const
{
    const auto found = xobjects_.find(name);
    return found == xobjects_.end() ? nullptr : found->second;
}

void TPdfDoc::saveToFile(const std::string& path)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    fs::path temporary = target;
    temporary += ".partial";
    std::error_code ignored;
    HPDF_SaveToFile(static_cast<HPDF_Doc>(doc_), temporary.string().c_str());
    if (failed_) {
        fs::remove(temporary, ignored);
        failed_ = false;
        HPDF_ResetError(static_cast<HPDF_Doc>(doc_));
        throw EPdfError("error writing PDF file '" + path + "'");
    }
    std::error_code renamed;
    fs::rename(temporary, target, renamed);
    if (renamed) {
        fs::remove(temporary, ignored);
        throw EPdfError("error writing PDF file '" + path + "': " + renamed.message());
    }
}
