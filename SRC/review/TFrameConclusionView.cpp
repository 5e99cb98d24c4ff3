/*
 * Shows and edits a study's conclusion as rich text, with a per-user list of predefined texts
 * beside or below it. The constructor builds the tool bar, the editor and the list, wires every
 * action, loads the stored conclusion and the list, and then syncs the tool buttons. updateActions
 * and richEditTextSelectionChange keep button states in step with the editor and the list after
 * each change. Saving writes the editor back into the study's "conclusion" entry and saves the
 * study, and restores the old entry when the save fails. Every change to the list is written
 * straight to the user store, and the list is read from it again only in the constructor.
 */
#include "review/TFrameConclusionView.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/config/TIniFile.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TDialogRunner.h"
#include "platform/qt/TMessageService.h"
#include "platform/qt/TWaitCursor.h"
#include "platform/qt/UprightLetters.h"
#include "review/ConclusionText.h"
#include "review/TConclusionFontDialog.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QHBoxLayout>
#include <QIcon>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSplitter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>
#include <string>

namespace {

constexpr const char* kSection = "FrameConclusion";

// Each call opens the store afresh, so reads and writes by the methods below each use their own
// TIniFile value.
TIniFile userStore()
{
    return TIniFile(TIniFile::pathForRegistryKey("Software\\Quorix\\Orvanta Zurizarozu"));
}

// A text asked for in a small input box with an empty caption; nothing when
// the operator cancels.
std::optional<QString> askText(QWidget* parent, const QString& prompt, const QString& initial)
{
    // The dialog is a local object, so its text is read before the function returns. Any result
    // other than Accepted, closing the box included, counts as a cancel.
    QInputDialog box(parent);
    box.setObjectName("InputBox");
    box.setWindowTitle(QString());
    box.setLabelText(prompt);
    box.setTextValue(initial);
    box.setOkButtonText(qtr("Aceptar"));
    box.setCancelButtonText(qtr("Cancelar"));
    if (dialogs::run(box) != QDialog::Accepted) return std::nullopt;
    return box.textValue();
}

// Desktops without an icon theme would leave the tool bar blank: the
// pictures are then drawn here, small and plain.
QIcon drawnIcon(const QString& name)
{
    // Every icon is a 20×20 transparent picture. A name with no branch below gets a plain white
    // page, and go-down, document-new, document-properties and edit-delete all end up there.
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font("Arial");
    font.setPixelSize(15);
    // Sets the whole style each time, so one glyph's bold or underline does not carry over to the
    // next one.
    auto glyph = [&](const QString& text, bool bold, bool italic, bool underline) {
        font.setBold(bold);
        font.setItalic(italic);
        font.setUnderline(underline);
        p.setFont(font);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, text);
    };
    // The pen for the shapes below. The glyph branches replace it with black when they draw.
    p.setPen(QPen(QColor(40, 40, 40), 1.2));
    if (name == "format-text-bold") glyph("B", true, false, false);
    else if (name == "format-text-italic") glyph("I", false, true, false);
    else if (name == "format-text-underline") glyph("U", false, false, true);
    else if (name == "preferences-desktop-font") glyph("A", false, false, false);
    else if (name == "list-add") glyph("+", true, false, false);
    else if (name == "edit-copy") {
        p.setBrush(Qt::white);
        p.drawRect(3, 3, 9, 11);
        p.drawRect(8, 7, 9, 11);
    } else if (name == "edit-cut") {
        p.drawEllipse(QPointF(6, 15), 2.5, 2.5);
        p.drawEllipse(QPointF(14, 15), 2.5, 2.5);
        p.drawLine(QPointF(7.5, 13), QPointF(14, 2));
        p.drawLine(QPointF(12.5, 13), QPointF(6, 2));
    } else if (name == "edit-paste") {
        p.setBrush(QColor(210, 170, 110));
        p.drawRect(3, 4, 12, 14);
        p.setBrush(Qt::white);
        p.drawRect(8, 8, 9, 10);
        p.drawRect(6, 2, 6, 3);
    } else if (name == "edit-undo") {
        // Qt gives arc angles in sixteenths of a degree: the arc starts at 90° (top) and sweeps
        // 200° clockwise, with the arrowhead drawn at its start.
        p.drawArc(QRectF(4, 5, 12, 11), 90 * 16, -200 * 16);
        p.drawLine(QPointF(10, 5), QPointF(6, 2));
        p.drawLine(QPointF(10, 5), QPointF(6, 8));
    } else if (name == "document-save") {
        p.setBrush(QColor(60, 90, 160));
        p.drawRect(3, 3, 14, 14);
        p.setBrush(Qt::white);
        p.drawRect(6, 3, 8, 5);
        p.drawRect(6, 11, 8, 6);
    } else {
        p.setBrush(Qt::white);
        p.drawRect(4, 3, 12, 14);
    }
    return QIcon(picture);
}

}  // namespace

TFrameConclusionView::TFrameConclusionView(QWidget* owner, TErgoStudy* study) : TFrameStudyView(owner, study)
{
    setObjectName("FrameConclusionView");
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setIconSize(QSize(16, 16));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    outer->addWidget(ToolBar1);

    // ActionFont carries the object name of the button it stands for, ToolButton5, which is also
    // given to that tool-bar button below.
    ActionBold = makeAction("ActionBold", "format-text-bold");
    ActionItalic = makeAction("ActionItalic", "format-text-italic");
    ActionUnderline = makeAction("ActionUnderline", "format-text-underline");
    ActionFont = makeAction("ToolButton5", "preferences-desktop-font");
    ActionCopy = makeAction("ActionCopy", "edit-copy");
    ActionCut = makeAction("ActionCut", "edit-cut");
    ActionPaste = makeAction("ActionPaste", "edit-paste");
    ActionUndo = makeAction("ActionUndo", "edit-undo");
    ActionSave = makeAction("ActionSave", "document-save");
    ActionTextInsert = makeAction("ActionTextInsert", "go-down");
    ActionTextNew = makeAction("ActionTextNew", "document-new");
    ActionTextEdit = makeAction("ActionTextEdit", "document-properties");
    ActionTextDelete = makeAction("ActionTextDelete", "edit-delete");
    ActionAddToPredefined = makeAction("ActionAddToPredefined", "list-add");
    // Only these three toggle. Their checks are set from the caret's format in
    // richEditTextSelectionChange, not by clicks alone.
    for (QAction* a : {ActionBold, ActionItalic, ActionUnderline}) a->setCheckable(true);

    ToolBar1->addAction(ActionBold);
    ToolBar1->addAction(ActionItalic);
    ToolBar1->addAction(ActionUnderline);
    ToolBar1->addAction(ActionFont);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionCopy);
    ToolBar1->addAction(ActionCut);
    ToolBar1->addAction(ActionPaste);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionUndo);
    ToolBar1->addSeparator();
    ToolBar1->addAction(ActionSave);
    // The separator's action is kept so that placeForSession can hide it together with the save
    // button.
    ToolButton1 = ToolBar1->addSeparator();
    if (QWidget* separator = ToolBar1->widgetForAction(ToolButton1)) separator->setObjectName("ToolButton1");
    ToolBar1->addAction(ActionAddToPredefined);
    const std::pair<QAction*, const char*> buttonNames[] = {
        {ActionBold, "btBold"}, {ActionItalic, "btItalic"}, {ActionUnderline, "btUnderline"},
        {ActionFont, "ToolButton5"}, {ActionCopy, "btCopy"}, {ActionCut, "btCut"}, {ActionPaste, "btPaste"},
        {ActionUndo, "btUndo"}, {ActionSave, "btSave"}, {ActionAddToPredefined, "ToolButton3"}};
    for (const auto& [action, name] : buttonNames) {
        // widgetForAction gives the button the tool bar made for each action added above, so every
        // entry in the table needs an action already on the bar.
        if (auto* b = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(action))) {
            b->setObjectName(name);
            b->setFixedSize(30, 28);
        }
    }
    // Stays null if the tool bar made no QToolButton for the save action.
    btSave = qobject_cast<QToolButton*>(ToolBar1->widgetForAction(ActionSave));

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setChildrenCollapsible(false);
    richEditText = new QTextEdit(Splitter1);
    richEditText->setObjectName("richEditText");
    richEditText->setAcceptRichText(true);
    richEditText->setTabChangesFocus(false);
    // In points, at the size the stored conclusion gives text typed here
    // and the report prints it at: text shows as large as it reopens.
    QFont editorFont("Arial");
    editorFont.setPointSize(12);
    richEditText->document()->setDefaultFont(editorFont);
    // Italic letters no face has in italic (Arabic, Thai) show upright, as
    // the report prints them: the operator can read and find them.
    new TUprightLetters(richEditText->document());

    panelPredefinedText = new QWidget(Splitter1);
    panelPredefinedText->setObjectName("panelPredefinedText");
    // Only while the splitter stacks vertically; placeForSession removes this floor when the panel
    // sits beside the editor.
    panelPredefinedText->setMinimumHeight(100);
    auto* panel = new QVBoxLayout(panelPredefinedText);
    panel->setContentsMargins(4, 4, 4, 4);
    auto* head = new QHBoxLayout;
    Label1 = new QLabel(panelPredefinedText);
    head->addWidget(Label1);
    head->addStretch(1);
    const std::pair<QAction*, const char*> speedButtons[] = {{ActionTextInsert, "SpeedButton1"},
                                                             {ActionTextNew, "SpeedButton3"},
                                                             {ActionTextEdit, "SpeedButton2"},
                                                             {ActionTextDelete, "SpeedButton4"}};
    for (const auto& [action, name] : speedButtons) {
        // Each speed button shares its action with the pop-up menu, so enabling, captions and
        // triggers stay the same in both places.
        auto* b = new QToolButton(panelPredefinedText);
        b->setObjectName(name);
        b->setDefaultAction(action);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setAutoRaise(true);
        head->addWidget(b);
    }
    panel->addLayout(head);
    listPredefinedText = new QListWidget(panelPredefinedText);
    listPredefinedText->setObjectName("listPredefinedText");
    listPredefinedText->setMinimumWidth(380);
    listPredefinedText->setContextMenuPolicy(Qt::CustomContextMenu);
    panel->addWidget(listPredefinedText);
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName("PopupMenu1");
    for (QAction* a : {ActionTextInsert, ActionTextNew, ActionTextEdit, ActionTextDelete}) PopupMenu1->addAction(a);
    // For a list view the position comes in viewport coordinates, so it is mapped from the
    // viewport and not from the list widget.
    connect(listPredefinedText, &QListWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(listPredefinedText->viewport()->mapToGlobal(at)); });
    connect(listPredefinedText, &QListWidget::itemDoubleClicked, this, [this] { ActionTextInsertExecute(); });
    // Insert, edit and delete need a current row, so their enabled state follows every row change.
    connect(listPredefinedText, &QListWidget::currentRowChanged, this, [this] { updateActions(); });
    Splitter1->addWidget(richEditText);
    Splitter1->addWidget(panelPredefinedText);
    // When the frame resizes, the editor takes the change and the predefined panel keeps its
    // height.
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({300, 153});
    outer->addWidget(Splitter1, 1);

    connect(ActionBold, &QAction::triggered, this, [this] { toggleStyle(ActionBold); });
    connect(ActionItalic, &QAction::triggered, this, [this] { toggleStyle(ActionItalic); });
    connect(ActionUnderline, &QAction::triggered, this, [this] { toggleStyle(ActionUnderline); });
    connect(ActionFont, &QAction::triggered, this, [this] { ToolButton5Click(); });
    // Clipboard and undo go straight to the editor's own slots. Their enabled state comes only
    // from updateActions.
    connect(ActionCopy, &QAction::triggered, richEditText, &QTextEdit::copy);
    connect(ActionCut, &QAction::triggered, richEditText, &QTextEdit::cut);
    connect(ActionPaste, &QAction::triggered, richEditText, &QTextEdit::paste);
    connect(ActionUndo, &QAction::triggered, richEditText, &QTextEdit::undo);
    connect(ActionSave, &QAction::triggered, this, [this] { ActionSaveExecute(); });
    connect(ActionTextInsert, &QAction::triggered, this, [this] { ActionTextInsertExecute(); });
    connect(ActionTextNew, &QAction::triggered, this, [this] { ActionTextNewExecute(); });
    connect(ActionTextEdit, &QAction::triggered, this, [this] { ActionTextEditExecute(); });
    connect(ActionTextDelete, &QAction::triggered, this, [this] { ActionTextDeleteExecute(); });
    connect(ActionAddToPredefined, &QAction::triggered, this, [this] { ActionAddToPredefinedExecute(); });
    // Keeps the bold, italic and underline checks matching the text at the caret as it moves or as
    // the format changes.
    connect(richEditText, &QTextEdit::currentCharFormatChanged, this, [this] { richEditTextSelectionChange(); });
    connect(richEditText, &QTextEdit::selectionChanged, this, [this] { updateActions(); });
    // modificationChanged drives the save button and undoAvailable drives the undo button, both
    // through updateActions.
    connect(richEditText->document(), &QTextDocument::modificationChanged, this, [this] { updateActions(); });
    connect(richEditText->document(), &QTextDocument::undoAvailable, this, [this] { updateActions(); });

    // Captions and tooltips are set before anything is shown, and again on each retranslate.
    retranslate();
    if (study) {
        // A study without a conclusion gains an empty one.
        const std::string& stored = study->demographics["conclusion"];
        conclusiontext::load(stored, *richEditText->document());
    }
    // Loading counts as no change, and the undo stack is cleared so undo cannot step back to the
    // empty editor.
    richEditText->document()->setModified(false);
    richEditText->document()->clearUndoRedoStacks();
    loadPredefinedTexts();
    richEditTextSelectionChange();
    updateActions();
}

QAction* TFrameConclusionView::makeAction(const char* name, const char* icon)
{
    auto* a = new QAction(this);
    a->setObjectName(name);
    QIcon themed = QIcon::fromTheme(icon);
    // A null themed icon means the desktop theme has no such name, so the drawn fallback is used.
    a->setIcon(themed.isNull() ? drawnIcon(icon) : themed);
    return a;
}

void TFrameConclusionView::retranslate()
{
    const std::pair<QAction*, const char*> captions[] = {
        {ActionBold, "Negrita"},        {ActionItalic, "Itálica"},   {ActionUnderline, "Subrayado"},
        {ActionFont, "Fuente"},         {ActionCopy, "Copiar"},      {ActionCut, "Cortar"},
        {ActionPaste, "Pegar"},         {ActionUndo, "Deshacer"},    {ActionSave, "Guardar"},
        {ActionTextInsert, "Insertar"}, {ActionTextNew, "Nuevo"},    {ActionTextEdit, "Editar"},
        {ActionTextDelete, "Eliminar"}, {ActionAddToPredefined, "Agregar linea como texto predefinido"}};
    // Text and tooltip start equal. The four predefined-text actions then get longer tooltips
    // below.
    for (const auto& [action, text] : captions) {
        action->setText(qtr(text));
        action->setToolTip(qtr(text));
    }
    ActionTextInsert->setToolTip(qtr("Insertar texto en las conclusiones"));
    ActionTextNew->setToolTip(qtr("Nueva texto predefinido"));
    ActionTextEdit->setToolTip(qtr("Modificar el texto predefinido"));
    ActionTextDelete->setToolTip(qtr("Eliminar el texto predefinido"));
    Label1->setText(qtr("Texto predefinido"));
}

void TFrameConclusionView::placeForSession()
{
    Splitter1->setOrientation(Qt::Horizontal);
    panelPredefinedText->setMinimumHeight(0);
    // The list gets 400 px and the editor the rest, with at least 400 px for the editor: at a
    // width of 1200 the split is 800/400, and at 600 it is asked as 400/400 and the splitter
    // scales it to fit.
    const int total = std::max(Splitter1->width(), 800);
    Splitter1->setSizes({total - 400, 400});
    ActionSave->setVisible(false);
    ToolButton1->setVisible(false);
    // Changes only what a failed save in saveIfModified does with the study's entry.
    refusedTextStaysInStudy = true;
}

bool TFrameConclusionView::isModified() const
{
    return richEditText->document()->isModified();
}

void TFrameConclusionView::updateActions()
{
    // Copy and cut need a selection, undo needs undo history, and save needs unsaved changes.
    const bool selection = richEditText->textCursor().hasSelection();
    ActionCopy->setEnabled(selection);
    ActionCut->setEnabled(selection);
    ActionUndo->setEnabled(richEditText->document()->isUndoAvailable());
    ActionSave->setEnabled(isModified());
    const bool selected = listPredefinedText->currentRow() >= 0;
    ActionTextInsert->setEnabled(selected);
    ActionTextEdit->setEnabled(selected);
    ActionTextDelete->setEnabled(selected);
}

void TFrameConclusionView::richEditTextSelectionChange()
{
    const QTextCharFormat format = richEditText->currentCharFormat();
    // At or above Bold, so heavier weights also count as bold.
    ActionBold->setChecked(format.fontWeight() >= QFont::Bold);
    ActionItalic->setChecked(format.fontItalic());
    ActionUnderline->setChecked(format.fontUnderline());
}

void TFrameConclusionView::toggleStyle(QAction* action)
{
    // The action has flipped its check already: checked now means the style
    // was off and is added.
    QTextCharFormat change;
    const bool on = action->isChecked();
    // Only the property of the action that was clicked is set, so merging leaves the other styles
    // and the font as they are.
    if (action == ActionBold) change.setFontWeight(on ? QFont::Bold : QFont::Normal);
    if (action == ActionItalic) change.setFontItalic(on);
    if (action == ActionUnderline) change.setFontUnderline(on);
    // Merged through the editor's cursor, so a selection takes the change, and the checks are then
    // read back from the resulting format.
    richEditText->mergeCurrentCharFormat(change);
    richEditTextSelectionChange();
}

void TFrameConclusionView::ToolButton5Click()
{
    // The dialog opens on the selection's type as the editor draws it, and
    // only what the operator sets in it changes, in all of the selection.
    TConclusionFontDialog dialog(this, faceOfSelection(*richEditText));
    // Cancelling the dialog changes nothing, but the buttons are still re-synced and focus goes
    // back to the editor.
    if (dialogs::run(dialog) == QDialog::Accepted) applyFontChange(*richEditText, dialog.change());
    richEditTextSelectionChange();
    updateActions();
    richEditText->setFocus();
}

void TFrameConclusionView::ActionSaveExecute()
{
    saveIfModified();
}

bool TFrameConclusionView::saveIfModified()
{
    // Nothing to store counts as success, which lets queryClose and queryReport go on.
    if (!isModified() || !study) return true;
    // A copy of the stored entry, taken before it is overwritten, so a refused save can put it
    // back.
    const std::string stored = study->demographics["conclusion"];
    // The study receives the editor's content as written by conclusiontext::write, the same form
    // the constructor loads.
    study->demographics["conclusion"] = conclusiontext::write(*richEditText->document());
    try {
        // The wait cursor lasts only for the save call and goes away whether or not it throws.
        TWaitCursor wait;
        ErgoDatabase->saveStudy(study);
    } catch (const EChangeKept& e) {
        // Putting back was refused too: said as the files hold it. A study
        // file that keeps the text stores it, as the next opening shows.
        messages::error(this, QString::fromUtf8(e.what()));
        // When the study file kept the text, control leaves the catch and reaches the success
        // path: the document is marked unmodified and true is returned.
        if (!e.studyFileKept()) {
            // Here the editor stays modified, so the save button stays enabled and the closing
            // question comes up again.
            if (!refusedTextStaysInStudy) study->demographics["conclusion"] = stored;
            return false;
        }
    } catch (const EWriteError& e) {
        // In the study window the study keeps the stored conclusion, which
        // the report prints and another save writes; the text stays here,
        // marked unsaved, and is asked about at the closing. The operator
        // is told why the disk refused it, in the program's words.
        if (!refusedTextStaysInStudy) study->demographics["conclusion"] = stored;
        messages::error(this, qtr("No se guardaron los cambios: %1").arg(writeFailureText(e)));
        return false;
    } catch (const std::exception& e) {
        if (!refusedTextStaysInStudy) study->demographics["conclusion"] = stored;
        messages::error(this, QString::fromUtf8(e.what()));
        return false;
    }
    // Reached only after a save that held, which clears the unsaved mark and disables the save
    // button.
    richEditText->document()->setModified(false);
    updateActions();
    return true;
}

bool TFrameConclusionView::queryClose()
{
    if (!isModified()) return true;
    // The window closes only when this returns true.
    const int answer = messages::ask(this, qtr("¿Desea guardar los cambios realizados en las conclusiones?"),
                                     messages::mbYes | messages::mbNo | messages::mbCancel);
    // Yes closes only if the save succeeds; a failed save keeps the window open with the text.
    if (answer == messages::mbYes) return saveIfModified();
    // No drops the changes by closing; Cancel, or any other answer, keeps the window open.
    return answer == messages::mbNo;
}

bool TFrameConclusionView::queryReport()
{
    // The report prints the stored conclusion: text typed since is either
    // stored first or left out knowingly.
    if (!isModified()) return true;
    const int answer = messages::ask(this,
                                     qtr("Las conclusiones tienen cambios sin guardar. ¿Desea guardarlos antes de "
                                         "preparar el informe?\nSi responde No, el informe lleva las conclusiones "
                                         "guardadas."),
                                     messages::mbYes | messages::mbNo | messages::mbCancel);
    // On Yes the report waits for a successful save, so it prints what is on the screen.
    if (answer == messages::mbYes) return saveIfModified();
    return answer == messages::mbNo;
}

QString TFrameConclusionView::selectedText() const
{
    const QListWidgetItem* item = listPredefinedText->currentItem();
    // Empty when no row is current, which is why callers check currentRow first.
    return item ? item->text() : QString();
}

void TFrameConclusionView::loadPredefinedTexts()
{
    listPredefinedText->clear();
    const TIniFile store = userStore();
    int count = 0;
    try {
        // A missing count reads as zero and a non-numeric one throws and is caught: "3" gives
        // three entries, "x" gives none, and a negative count runs the loop zero times.
        count = std::stoi(store.readValue(kSection, "PredefinedTextCount").value_or("0"));
    } catch (const std::exception&) {
        count = 0;
    }
    for (int k = 0; k < count; ++k) {
        const std::string text = store.readValue(kSection, "PredefinedText" + std::to_string(k)).value_or("");
        // Empty entries are skipped, so row numbers can differ from the key numbers in the store.
        if (!text.empty()) listPredefinedText->addItem(toQ(text));
    }
    updateActions();
}

void TFrameConclusionView::savePredefinedTexts()
{
    TIniFile store = userStore();
    // The count and each row are rewritten by position. Nothing here removes keys past the new
    // count, but loading reads only up to the count.
    store.writeValue(kSection, "PredefinedTextCount", std::to_string(listPredefinedText->count()));
    for (int k = 0; k < listPredefinedText->count(); ++k)
        store.writeValue(kSection, "PredefinedText" + std::to_string(k), fromQ(listPredefinedText->item(k)->text()));
}

void TFrameConclusionView::ActionTextInsertExecute()
{
    // Also guards the double-click and menu paths when no row is current.
    if (listPredefinedText->currentRow() < 0) return;
    // A new last line, not at the caret.
    QTextCursor cursor(richEditText->document());
    cursor.movePosition(QTextCursor::End);
    // A new paragraph is added only when text is already there, so an empty editor does not start
    // with a blank line.
    if (!richEditText->document()->isEmpty()) cursor.insertBlock();
    cursor.insertText(selectedText());
    // Moves the editor's caret to the end of the inserted text, which makes the editor scroll to
    // it.
    richEditText->setTextCursor(cursor);
}

void TFrameConclusionView::ActionTextNewExecute()
{
    const std::optional<QString> text = askText(this, qtr("Nuevo texto predefinido"), QString());
    // Cancel and empty input both add nothing. A new text always goes to the end of the list.
    if (!text || text->isEmpty()) return;
    listPredefinedText->addItem(*text);
    savePredefinedTexts();
}

void TFrameConclusionView::ActionTextEditExecute()
{
    QListWidgetItem* item = listPredefinedText->currentItem();
    if (!item) return;
    const std::optional<QString> text = askText(this, qtr("Modificar texto predefinido"), item->text());
    if (!text) return;
    // Even an empty text is kept until the list is read again.
    item->setText(*text);
    savePredefinedTexts();
}

void TFrameConclusionView::ActionTextDeleteExecute()
{
    const int row = listPredefinedText->currentRow();
    if (row < 0) return;
    // takeItem gives up ownership, so the item must be deleted here; the store is then rewritten
    // without it.
    delete listPredefinedText->takeItem(row);
    savePredefinedTexts();
    updateActions();
}

void TFrameConclusionView::ActionAddToPredefinedExecute()
{
    // Takes the whole paragraph under the caret as plain text, not just a selection, and drops its
    // formatting.
    const QString line = richEditText->textCursor().block().text();
    // Lines that are only whitespace are refused, but a line that is kept is stored with its
    // spaces.
    if (line.trimmed().isEmpty()) return;
    listPredefinedText->addItem(line);
    savePredefinedTexts();
}
