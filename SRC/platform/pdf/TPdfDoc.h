#pragma once
// One PDF document under construction: pages with Flate-compressed content,
// the Helvetica family (for "Arial") in WinAnsi encoding, image objects, and
// a save that replaces the target file only when the whole file was written.
// A font name of another family ("Liberation Serif-Bold", "Times New
// Roman-Italic") is drawn in the face the screen finds for it: the
// system's face of that family, or the one fontconfig puts in its place
// for a family the system lacks; a TrueType face embedded, or a CFF face's
// Type 1 twin for the letters Windows-1252 has; every other letter, and a
// face neither serves, as for "Arial".
// Characters WinAnsi lacks ("≥", "Ω") are shown in DejaVu Sans, found
// through fontconfig (or the face fontconfig puts in its place), and a
// character that face lacks ("中") in a system font that has it; the faces
// are embedded (the glyphs used) only in a document that has such a
// character, so every other document is written as it was.
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/pdf/TPdfImage.h"

class TPdfCanvas;

// 8-bit grey or RGB pixels already compressed with Flate. Compressing is the
// costly part of embedding a picture and needs no document, so any thread
// may do it for any number of pictures at once.
struct TPdfFlatePixels {
    int width = 0;
    int height = 0;
    int channels = 0;
    std::string deflated;

    // pixels: 8 bits per component, rows without padding.
    static TPdfFlatePixels compress(int width, int height, int channels, const std::uint8_t* pixels);
};

struct TPdfInfo {
    std::string title;   // UTF-8
    std::string author;
    std::string creator;
};

class TPdfDoc {
public:
    TPdfDoc();
    ~TPdfDoc();
    TPdfDoc(const TPdfDoc&) = delete;
    TPdfDoc& operator=(const TPdfDoc&) = delete;

    // Starts an empty document with Flate-compressed pages and images.
    void NewDoc();
    void setInfo(const TPdfInfo& info);

    // Adds a page (595 x 842 points until the canvas sets its size) and
    // makes it the canvas's page.
    void AddPage();
    TPdfCanvas& Canvas();
    int pageCount() const { return pageCount_; }

    // Image objects. The pixels are 8-bit, row after row without padding:
    // one byte per pixel for grey, three (R, G, B) for colour.
    TPdfImage* createJpegImage(std::string_view jpegBytes);
    TPdfImage* createRawImage(int width, int height, int channels, const std::uint8_t* pixels);
    // With a coverage (grey, the image's size), each pixel lets what lies
    // beneath show as much as its coverage lacks of full.
    TPdfImage* createFlateImage(const TPdfFlatePixels& pixels, const TPdfFlatePixels* coverage = nullptr);

    // The product keeps its own names for image objects; libharu names the
    // PDF resources itself.
    void AddXObject(const std::string& name, TPdfImage* image);
    TPdfImage* findXObject(const std::string& name) const;

    // Writes the document to a temporary file beside `path` and renames it
    // over `path`; on failure nothing new is left under either name. A write
    // the system refuses fails with an EWriteError (an EDiskFullError when
    // the disk has no room) with its cause and the folder, a failure of the
    // document itself with an EPdfError; all say "error writing PDF file
    // '<path>'".
    void saveToFile(const std::string& path);

    // Raises the error libharu recorded during `step`, if any.
    void check(const char* step);
    void* handle() const { return doc_; }
    void* font(const std::string& name);
    // Advance widths of the 256 WinAnsi bytes in thousandths of the size.
    const std::array<int, 256>& glyphWidths(const std::string& fontName);
    // The main unicode face for a font name ("Arial-Bold": DejaVu Sans Bold)
    // in UTF-8; null when the system has none.
    void* unicodeFont(const std::string& name);
    // The face that shows one UTF-8 character in the font name's style: the
    // main face, or a system face that has the character where the main one
    // lacks it; empty when the system has no face.
    std::string faceFor(const std::string& fontName, std::string_view character);
    // The face the screen draws a font name's family in ("Liberation
    // Serif-Bold"; for "Times New Roman", which the system lacks, the face
    // fontconfig puts in its place), where the face has every character of
    // the letter (a UTF-8 letter with its marks); empty when the letter
    // goes to the standard font or the unicode faces, as for "Arial".
    std::string familyFace(const std::string& fontName, std::string_view letter);
    // What the screen's toolkit does to a face that lacks the font name's
    // style (the only face of "WenQuanYi Zen Hei" for its italic and its
    // bold): slants it, as FreeType does, by `slantPerUnit` across for each
    // unit up, and thickens each stroke by `thickeningPerSize` of the size
    // (as much as the preview's drawing thickens it on the page). Nothing for a face that has the
    // style, nor for any face but the one the family is drawn in (see
    // familyFace).
    struct TSynthesis {
        bool slant = false;
        bool thicken = false;
    };
    static constexpr double slantPerUnit = 0x366A / 65536.0;
    static constexpr double thickeningPerSize = 1.0 / 40.0;
    TSynthesis synthesisOf(const std::string& fontName, const std::string& face);
    // Whether a face shows Windows-1252 bytes (a Type 1 face) rather than
    // UTF-8.
    static bool singleByteFace(const std::string& face);
    // The face loaded for its text; null when libharu cannot read it.
    void* faceFont(const std::string& face);
    // Advance width of one UTF-8 character in a face, in thousandths of the
    // size.
    int widthIn(const std::string& face, std::string_view character);
    // Where each combining mark typed after a letter (a UTF-8 letter with
    // its marks) is drawn, in thousandths of the size: the pen's place
    // for the mark from the letter's end, and how far it is raised. Empty
    // where the marks are drawn as the face puts them: the letter not of
    // an alphabet with small and capital letters, a blank letter, a face
    // not TrueType.
    struct TMarkPlace {
        double shift = 0;
        double rise = 0;
    };
    const std::vector<TMarkPlace>& markPlaces(const std::string& face, std::string_view letter);

private:
    static void onError(unsigned long error, unsigned long detail, void* self);
    // Gives every unicode face a text map readers understand.
    void writeTextMaps();

    void* doc_ = nullptr;
    std::unique_ptr<TPdfCanvas> canvas_;
    int pageCount_ = 0;
    bool failed_ = false;
    unsigned long error_ = 0;
    unsigned long detail_ = 0;
    std::vector<std::unique_ptr<TPdfImage>> images_;
    std::map<std::string, TPdfImage*> xobjects_;
    std::map<std::string, void*> fonts_;
    std::map<std::string, std::array<int, 256>> widths_;
    bool utfEncodings_ = false;
    std::map<std::string, void*> unicodeFonts_;
    std::map<std::string, int> unicodeWidths_;
    std::map<std::string, std::string> characterFaces_;
    std::map<std::string, std::string> familyLetters_;
    std::map<std::string, std::vector<TMarkPlace>> markPlaces_;
};
