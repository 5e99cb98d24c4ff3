#pragma once
// An image object of a PDF document: a JPEG passed through as it is, or
// 8-bit grey or RGB pixels compressed with Flate. The document owns it.
#include <cstddef>
#include <cstdint>
#include <string_view>

class TPdfDoc;

class TPdfImage {
public:
    int width() const { return width_; }
    int height() const { return height_; }

private:
    friend class TPdfDoc;
    friend class TPdfCanvas;
    TPdfImage(void* handle, int width, int height) : handle_(handle), width_(width), height_(height) {}

    void* handle_;
    int width_;
    int height_;
};
