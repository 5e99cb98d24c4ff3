#pragma once
// The toolkit's font dialog as an operator uses it in a scripted step: a
// family, a style or a size clicked in its lists. The lists are told apart
// by what they hold (a family's name, a style's, a size's).
#include <QAbstractItemModel>
#include <QFontDialog>
#include <QListView>

#include <functional>

// The first entry of any of the dialog's lists that `wanted` takes is made
// current, as a click on it does; false where no list holds one.
inline bool clickListed(QFontDialog& dialog, const std::function<bool(const QString&)>& wanted)
{
    for (QListView* list : dialog.findChildren<QListView*>()) {
        QAbstractItemModel* model = list->model();
        if (!model) continue;
        for (int row = 0; row < model->rowCount(); ++row) {
            const QModelIndex index = model->index(row, 0);
            if (!wanted(index.data().toString())) continue;
            list->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

inline bool clickListed(QFontDialog& dialog, const QString& entry)
{
    return clickListed(dialog, [&](const QString& text) { return text == entry; });
}
