#pragma once
// The "tables" view: the study's results per stage in three tables (general
// values, ST level per lead, ST slope per lead), the study's maxima, and the
// stage edit that corrects one stage through the stage summary editor and
// saves the study at once.
//
// Hosted by the study window and by the live session screen. What a host may
// use:
//   TFrameTableView(owner, protocol, study) - protocol chooses the general
//       table's parameter columns by its type; rows always come from the
//       study's protocol as run.
//   refresh()            - rebuilds maxima and the three tables from the
//                          study's current results (the selection is lost).
//   showGeneralTable()   - refresh, then the general table shown.
//   pnEdit               - the maxima panel with the edit button; a host may
//                          hide it, a double-click on a row still edits.
//   selectTime(view)     - raised when a row is selected, after selectedTime
//                          (days from the study start) took the stage start.
//   ActionEdit           - the stage edit; it works on the selected row of
//                          the table shown.
#include "review/StageTables.h"
#include "review/TFrameStudyView.h"

#include <string>
#include <vector>

class QAction;
class QLabel;
class QPushButton;
class QTableWidget;
class QToolButton;
class TErgoProtocol;

class TFrameTableView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameTableView(QWidget* owner, TErgoProtocol* protocol, TErgoStudy* study);

    void refresh() override;
    void showGeneralTable() override;
    void retranslate() override;

    // Read once at construction from the configuration.
    std::string speedUnits;
    std::string inclineUnits;
    std::string workloadUnits;
    bool showCM5 = true;

    QTableWidget* lvGeneral = nullptr;
    QTableWidget* lvSTLevel = nullptr;
    QTableWidget* lvSTSlope = nullptr;
    QWidget* pnEdit = nullptr;
    QPushButton* Button1 = nullptr;
    QToolButton* btGeneral = nullptr;
    QToolButton* btSTSlope = nullptr;
    QToolButton* btSTLevel = nullptr;
    QAction* ActionEdit = nullptr;
    QLabel* lbPredictedBPM = nullptr;
    QLabel* lbMaxBPM = nullptr;
    QLabel* lbMaxSysBP = nullptr;
    QLabel* lbMaxDiaBP = nullptr;
    QLabel* lbMaxMETS = nullptr;
    QLabel* lbMaxDP = nullptr;
    QLabel* lbMaxVO2 = nullptr;

    void btGeneralClick();
    void btSTLevelClick();
    void btSTSlopeClick();
    void ActionEditExecute();

private:
    void buildColumns();
    void fitColumns();
    void fillGeneralTable();
    void fillSTLevelTable();
    void fillSTSlopeTable();
    void fillSTTable(QTableWidget* table, bool level);
    void fillMaxima();
    void showOnly(QTableWidget* table);
    void lvGeneralSelectItem(QTableWidget* table);
    QTableWidget* shownTable() const;

    int protocolType = 0;
    int commentColumn = 0;
    std::vector<int> leads;
    std::vector<stagetables::TStageRow> rows;
    std::vector<QLabel*> captions;
};
