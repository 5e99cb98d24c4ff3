#pragma once
// The page arithmetic of the full-disclosure display: how a page of
// `lineCount` lines of `lineLength` seconds is laid out on the graphic, where a
// beat's span falls on it, which start time the paging keys lead to and what
// each line's time label reads. The control paints and reacts by calling
// these; nothing here touches a widget.
#include <string>
#include <vector>

namespace compressedlayout {

// Height of one line: at least one pixel, so a page of more lines than the
// graphic has rows still divides (the lines below the last row are not drawn).
int lineHeight(int graphicHeight, int lineCount);
// Height of one channel band inside a line; 0 without a visible channel.
int bandHeight(int lineHeight, int visibleChannels);
// Lines that fit on the graphic: those whose top lies above its bottom.
int drawnLines(int graphicHeight, int lineHeight, int lineCount);

// Lines the whole recording fills; 0 without a signal or a positive length.
int totalLines(double duration, double lineLength);
// The scroll bar runs over the first line of a page, 0 .. total - lineCount.
int scrollMaximum(int totalLines, int lineCount);
// The line a start time lies on, held within 0 .. maximum.
int scrollPosition(double startTime, double lineLength, int maximum);

// The rectangle a beat covers: Left/Right are columns within its line(s), Top
// the first line's top and Bottom the bottom of the line it ends on. A beat
// crossing a line end has Right < Left and spans two lines.
struct TSection {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const TSection&) const = default;
};
TSection sectionRect(double beatStart, double beatEnd, double startTime, double lineLength,
                     int lineCount, int width, int lineHeight);

// The colour map: one entry per pixel column of every line, `none` where no
// valid beat lies.
struct TColourMap {
    static constexpr int none = -1;
    int width = 0;
    int lines = 0;
    std::vector<int> entries; // lines x width
    void reset(int width, int lines);
    int at(int line, int column) const { return entries[std::size_t(line) * width + column]; }
    // Paints a beat's section; the parts on lines outside the page are skipped.
    void paint(const TSection& s, int lineHeight, int colour);
};

// Keypad and Ctrl+wheel: the line length moves in steps of 10 s between 10
// and 30 s. Returns the length unchanged when the step is not allowed.
double shorterLines(double lineLength);
double longerLines(double lineLength);

// Start times the paging keys lead to (page = lineCount x lineLength, D the
// recording's duration).
double pageDownStart(double startTime, double page, double duration);
double pageUpStart(double startTime, double page);
double lastPageStart(double page, double duration);

// The time a click at (x, y) points at; false when the click lies outside the
// graphic.
bool clickTime(int x, int y, int width, int lineHeight, double startTime, double lineLength,
               double* t);

// The labels of the lines: the first is the first whole ten seconds at or
// after the page's start (of the day when the recording's start is known),
// each next one a line length later; "hh:mm:ss".
std::vector<std::string> lineLabels(double signalStart, double startTime, double lineLength,
                                    int lineCount);

} // namespace compressedlayout
