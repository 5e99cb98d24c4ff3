#pragma once
// Lists and trees whose texts read whole: the translations, dates and counts
// they show are longer in some languages than the widths a form was laid
// out with, and a text wider than its column is cut short.
class QTableView;
class QTreeView;

namespace itemviews {

// Widens each column to its title and to its widest text shown; a column is
// never made narrower than it is.
void widenColumns(QTreeView& view);

// Keeps the view at least as wide as its columns' texts, its frame and a
// vertical scroll bar, so the splitter or layout around it gives it that
// room; never narrower than the minimum it has.
void fitWidthToTexts(QTreeView& view);

// Keeps the view at least as wide as its columns as they are set (the
// last one, which the view stretches, as wide as its title and texts), its
// frame and a vertical scroll bar, so that no column is cut at the side;
// never narrower than the minimum it has.
void fitWidthToColumns(QTreeView& view);

// Keeps a table's columns at least as wide as their titles and texts, as
// its font and texts change (never narrower than they are set), and gives
// its column of free text (a comment), when freeColumn names one, the room
// the others leave: a text cut with "…" beside empty room reads as lost.
// Where the room is short the free column gives it up first, down to a
// couple of letters and "…", so the other columns stay whole in view as
// long as they fit at all. Called again after the texts change, it measures
// them again; a hidden table is measured when it is shown.
void keepColumnsWhole(QTableView& view, int freeColumn = -1);

}  // namespace itemviews
