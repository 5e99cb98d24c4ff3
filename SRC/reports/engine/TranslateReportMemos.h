#pragma once
// Translating a report template: every line of every memo of every page
// goes through gettext in the text domain current at the call (the report
// forms call it while the report language and "ErgoReport" are current).
// A line is a message id of its own, so a line without a catalogue entry,
// such as a lone variable, stays as it is; empty lines stay empty (an
// empty message id would fetch the catalogue's header). Pictures, rich
// text and drawn objects are left alone.
class TfrReport;

void translateReportMemos(TfrReport& report);
