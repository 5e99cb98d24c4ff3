#pragma once
// The conclusion's font dialog (object name "FontDialog1"): family, style,
// size, underline and strike-out of the text selected, each as the editor
// draws it, left blank (a check box half checked) where the selection
// mixes it. It keeps which of them the operator set: only those change in
// the text, so what was left alone keeps each character's own value, and a
// family picked alone keeps each character's bold and italic. A sample line
// is drawn in the type OK gives the selection's first character.
//
// The toolkit's dialog can do neither: it tells no touched control from an
// untouched one, and it finds the style to open on by its own translated
// style words, falling back to its list's first row in other languages.
#include "review/ConclusionFont.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;

class TConclusionFontDialog : public QDialog {
    Q_OBJECT
public:
    TConclusionFontDialog(QWidget* parent, const TConclusionFace& face);

    // What the operator set; valid after the dialog was accepted.
    TFontChange change() const;

    QListWidget* listFamily = nullptr;
    QListWidget* listStyle = nullptr;
    QLineEdit* edSize = nullptr;
    QListWidget* listSize = nullptr;
    QCheckBox* cbUnderline = nullptr;
    QCheckBox* cbStrikeOut = nullptr;
    QLabel* lbSample = nullptr;

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void fillStyles();
    void familyPicked();
    void stylePicked();
    void sizePicked(QListWidgetItem* item);
    void sizeTyped();
    void showSample();
    bool sizeSet() const;
    std::optional<double> typedPoints() const;

    TConclusionFace face_;
    std::vector<TStyleRow> rows_;
    QList<int> sizes_;
    bool filling_ = false;
    bool familyTouched_ = false;
    std::optional<TConclusionStyle> pickedStyle_;
    bool sizeTouched_ = false;
    bool underlineTouched_ = false;
    bool strikeOutTouched_ = false;
};
