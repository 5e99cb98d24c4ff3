#pragma once
// Printing prepared reports. Every sheet prints on its own paper size and
// orientation, from the paper's corner, so a report prints at the size it
// was designed for whatever the printer's margins.
class QPrinter;
class QWidget;
class TfrReport;

namespace frprint {

bool printerInstalled();

// Prints sheets from .. to (0-based, inclusive, clamped to the report) on
// a printer that is already set up (a PDF printer included). False when the
// report has no sheets or the printer cannot start.
bool printSheets(const TfrReport& report, QPrinter& printer, int from = 0, int to = -1);

// The print dialog (printer, pages, copies) through the dialog runner, then
// the chosen pages. With no printer installed the operator is told so and
// nothing prints. True when the report was printed.
bool printWithDialog(const TfrReport& report, QWidget* parent = nullptr);

// Every sheet on the default printer without asking; with no printer
// installed the operator is told so.
bool printDirect(const TfrReport& report);

}  // namespace frprint
