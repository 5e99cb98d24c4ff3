#pragma once
// The conclusion's font dialog as an operator uses it in a scripted step: a
// family, a style or a size clicked in its lists, a size typed, an effect
// clicked; and what the dialog shows when it opens.
#include "review/TConclusionFontDialog.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

#include <optional>

inline TConclusionFontDialog& fontDialog(QDialog& dialog)
{
    return dynamic_cast<TConclusionFontDialog&>(dialog);
}

// The row of the list showing `entry` made current, as a click on it does;
// false where the list has none.
inline bool clickListed(QListWidget* list, const QString& entry)
{
    const auto found = list->findItems(entry, Qt::MatchExactly);
    if (found.isEmpty()) return false;
    list->scrollToItem(found.first());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(found.first()).center());
    return list->selectedItems() == QList<QListWidgetItem*>{found.first()};
}

inline bool pickFamily(QDialog& dialog, const QString& family) { return clickListed(fontDialog(dialog).listFamily, family); }
// A style by the name the dialog shows it by ("Negrita", "Demi Oblique").
inline bool pickStyle(QDialog& dialog, const QString& shown) { return clickListed(fontDialog(dialog).listStyle, shown); }
// The row that sets bold and italic as asked.
inline bool pickStyle(QDialog& dialog, bool bold, bool italic)
{
    TConclusionFontDialog& d = fontDialog(dialog);
    if (d.listFamily->selectedItems().isEmpty()) return false;
    const auto rows = styleRows(d.listFamily->selectedItems().first()->text());
    for (const TStyleRow& row : rows)
        if (row.style == TConclusionStyle{bold, italic}) return pickStyle(dialog, styleRowText(row));
    return false;
}
// A size typed over the size field.
inline void typeSize(QDialog& dialog, const QString& size)
{
    QLineEdit* edit = fontDialog(dialog).edSize;
    edit->selectAll();
    QTest::keyClicks(edit, size);
}
inline void clickEffect(QCheckBox* box) { box->click(); }

// What the dialog shows: each field, blank where no row is selected.
struct TFontDialogShows {
    QString family, style, size;
    Qt::CheckState underline, strikeOut;
};
inline QString selectedIn(const QListWidget* list)
{
    const auto items = list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->text();
}
inline TFontDialogShows shownIn(QDialog& dialog)
{
    TConclusionFontDialog& d = fontDialog(dialog);
    return {selectedIn(d.listFamily), selectedIn(d.listStyle), d.edSize->text(), d.cbUnderline->checkState(),
            d.cbStrikeOut->checkState()};
}
