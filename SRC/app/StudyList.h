#pragma once
// The study lists of the open dialog and the organizer: one row per study
// of the database with its patient, date, protocol type and state, sorted
// by a column in either direction.
#include <QDateTime>
#include <QString>

#include <vector>

class QTreeWidget;
class TErgoDatabase;

namespace studylist {

struct TRow {
    int id = 0;
    int status = 0;
    QString surname;
    QString name;
    QDateTime date;  // invalid when the stored digits form no date
    QString dateText;
    QString type;
    QString state;
};

// The filter as the search box gives it: trimmed and lower-cased with the
// user's locale.
QString normalizeFilter(const QString& typed);
// Lower case of the ASCII letters A to Z only (accented capitals stay).
QString asciiLower(const QString& text);
// True when the (normalized) filter is empty or occurs in the surname or the
// name, each lower-cased in ASCII only.
bool matches(const QString& filter, const QString& surname, const QString& name);

// Every study in index order; recordedOnly leaves out the studies in state
// NEW (the organizer lists only acquired and processed ones).
std::vector<TRow> readRows(TErgoDatabase& db, const QString& filter, bool recordedOnly);

// The column order: 0 number, 1 surname, 2 name, 3 date, 4 type, 5 state.
// Negative when a comes first. Direction 1 lists the highest number and the
// newest date first, and texts from A to Z.
int compare(const TRow& a, const TRow& b, int column, int direction);
void sort(std::vector<TRow>& rows, int column, int direction);

// Refills the tree: caption the number, then the texts of the given columns;
// a column too narrow for its texts or title widens.
void fill(QTreeWidget& tree, const std::vector<TRow>& rows, const std::vector<int>& columns);
QString cellText(const TRow& row, int column);

}  // namespace studylist
