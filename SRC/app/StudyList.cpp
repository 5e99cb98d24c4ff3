/*
 * Builds, filters, sorts and shows the rows of a study database. readRows walks the database's
 * study cursor, looks up each patient and drops the rows that fail the filter. sort orders the
 * rows by compare on a column number, and fill writes them into a tree with the id in column 0.
 * The filter is expected already normalized, while names are lowered in ASCII only.
 */
#include "app/StudyList.h"

#include "platform/qt/ItemViews.h"
#include "platform/qt/QtText.h"
#include "review/StudyDates.h"
#include "study/TErgoDatabase.h"

#include <QLocale>
#include <QTreeWidget>

#include <algorithm>

namespace studylist {

QString normalizeFilter(const QString& typed)
{
    // Lowering with the locale also folds accented capitals, which asciiLower does not do to the
    // names.
    return QLocale().toLower(typed).trimmed();
}

QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + ('a' - 'A'));
    }
    return out;
}

bool matches(const QString& filter, const QString& surname, const QString& name)
{
    if (filter.isEmpty()) return true;
    return asciiLower(surname).contains(filter) || asciiLower(name).contains(filter);
}

namespace {

QString stateText(int status)
{
    if (status == ACQUIRED_STUDY) return qtr("Adquirido");
    if (status == PROCESSED_STUDY) return qtr("Procesado");
    return {};
}

}  // namespace

std::vector<TRow> readRows(TErgoDatabase& db, const QString& filter, bool recordedOnly)
{
    std::vector<TRow> rows;
    StudySummary summary;
    PatientData patient;
    // One summary and one patient buffer are reused for every study; the loop ends when the cursor
    // reports no further study.
    for (bool found = db.getFirstStudy(&summary); found; found = db.getNextStudy(&summary)) {
        if (recordedOnly && summary.status != ACQUIRED_STUDY && summary.status != PROCESSED_STUDY) continue;
        TRow row;
        if (db.getPatient(summary.patientId, &patient)) {
            row.surname = toQ(fixedtext::read(patient.surname));
            row.name = toQ(fixedtext::read(patient.name));
        } else {
            // A study whose patient is not found is still listed, as '--', and passes only an
            // empty filter or one found within '--'.
            row.surname = row.name = QStringLiteral("--");
        }
        if (!matches(filter, row.surname, row.name)) continue;
        row.id = summary.id;
        row.status = summary.status;
        row.date = studydates::parse(summary.studyDateTime);
        row.dateText = studydates::dateTimeText(row.date);
        // The type field is a fixed array that may lack a terminator, so strnlen bounds it by the
        // array's size.
        const std::string type(summary.protocolType, strnlen(summary.protocolType, sizeof summary.protocolType));
        row.type = type.empty() ? QString() : qtr(type.c_str());
        row.state = stateText(summary.status);
        rows.push_back(std::move(row));
    }
    return rows;
}

QString cellText(const TRow& row, int column)
{
    switch (column) {
    case 0: return QString::number(row.id);
    case 1: return row.surname;
    case 2: return row.name;
    case 3: return row.dateText;
    case 4: return row.type;
    case 5: return row.state;
    default: return {};
    }
}

int compare(const TRow& a, const TRow& b, int column, int direction)
{
    switch (column) {
    // The operands are reversed, so with direction 1 the higher id sorts first.
    case 0: return (b.id > a.id ? 1 : b.id < a.id ? -1 : 0) * direction;
    case 1:
    case 2:
    case 4:
    case 5: {
        const int c = QString::compare(asciiLower(cellText(a, column)), asciiLower(cellText(b, column)));
        return (c < 0 ? -1 : c > 0 ? 1 : 0) * direction;
    }
    case 3:
        // Equal dates compare equal, so the order stays a strict one.
        if (!a.date.isValid() || !b.date.isValid() || a.date == b.date) return 0;
        return (b.date > a.date ? 1 : -1) * direction;
    default: return 0;
    }
}

void sort(std::vector<TRow>& rows, int column, int direction)
{
    // stable_sort keeps the database order among rows that compare equal.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TRow& a, const TRow& b) { return compare(a, b, column, direction) < 0; });
}

void fill(QTreeWidget& tree, const std::vector<TRow>& rows, const std::vector<int>& columns)
{
    // Updates stay off while the tree is rebuilt and widened, so it repaints once.
    tree.setUpdatesEnabled(false);
    tree.clear();
    QList<QTreeWidgetItem*> items;
    items.reserve(static_cast<qsizetype>(rows.size()));
    for (const TRow& row : rows) {
        auto* item = new QTreeWidgetItem;
        item->setText(0, QString::number(row.id));
        // The id is also stored as item data, so it can be read back whatever the text shows.
        item->setData(0, Qt::UserRole, row.id);
        // cellText's columns are shifted by one, as tree column 0 holds the id.
        for (size_t i = 0; i < columns.size(); ++i) item->setText(static_cast<int>(i) + 1, cellText(row, columns[i]));
        items.append(item);
    }
    tree.addTopLevelItems(items);
    itemviews::widenColumns(tree);
    tree.setUpdatesEnabled(true);
}

}  // namespace studylist
