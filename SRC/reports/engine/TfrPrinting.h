#pragma once
// Printing prepared reports. Every sheet prints on its own paper size and
// orientation, from the paper's corner, at true scale, so a report prints
// at the size it was designed for whatever the printer's margins and
// resolution.
//
// The pages go to the print system as a finished PDF, handed over on a
// thread of its own (platform/qt/PrintSystem.h): the interface never waits
// on a print service that hangs, and what the print service answers (a
// printer that refuses the job, a service that does not answer) is told to
// the operator.
#include "platform/qt/PrintSystem.h"

#include <QString>

#include <functional>
#include <vector>

class QPagedPaintDevice;
class QPrinter;
class QWidget;
class TfrReport;

namespace frprint {

// Prints sheets from .. to (0-based, inclusive, clamped to the report) on
// a printer that is already set up (a PDF printer included). False when the
// report has no sheets or the printer cannot start.
bool printSheets(const TfrReport& report, QPrinter& printer, int from = 0, int to = -1);

// Draws the given sheets (0-based, in that order) on a paged device, each on
// its own paper, 1 mm of the sheet on 1 mm of paper. False when there is no
// sheet to draw or the device cannot start.
bool drawSheets(const TfrReport& report, QPagedPaintDevice& device, const std::vector<int>& sheets);

// Which of the pages asked for print, by the report's own page numbers.
enum class TPageSet { All, Odd, Even };
enum class TSides { One, LongEdge, ShortEdge };

// The sheets a page choice asks for (0-based, in printing order, each
// once) of a report of count sheets: the pages of list ("3,5", "2-4"; empty
// for all of them) whose number is odd or even when so asked. Empty when
// the list cannot be read or names no page of the report.
std::vector<int> pagesAskedFor(const QString& list, TPageSet set, int count);
// The pages of list beyond a report of count sheets, as the operator would
// write them ("33-42", "40,45"); empty when the list names none.
QString pagesBeyond(const QString& list, int count);

// The print dialog (printer, pages, copies) through the dialog runner, then
// the chosen pages to the print system, named title in its queue (the
// report's title when empty). The dialog opens at once and lists the
// printers when the print system answers; with no printer installed, or a
// print service that does not answer (within printsystem::kAnswerLimitMs),
// the dialog says so and prints nothing. The pages are copied and drawn on
// the print system's thread: the user-interface thread waits neither on
// the print service nor on the drawing. True when the pages were handed
// over; the print system's answer comes later, and a print that failed is
// told in a box owned by parent.
bool printWithDialog(const TfrReport& report, QWidget* parent = nullptr, const QString& title = {});

// The given sheets to the default printer without asking, named title in the
// print queue; done hears the print system's answer on the user-interface
// thread, also when the sheets could not be written. The sheets are copied
// at the call and drawn on the print system's thread: the caller may
// prepare the report again at once, and never waits for the drawing.
void printDirect(const TfrReport& report, const std::vector<int>& sheets, const QString& title,
                 std::function<void(const printsystem::TReply&)> done);

}  // namespace frprint
