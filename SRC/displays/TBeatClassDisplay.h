#pragma once
// The morphology classes of a classification as a grid, one class per cell,
// largest class first: each cell draws the template of every visible lead and
// the class's beat count. The list can be restricted to one label. The host
// (the study window's morphology view) reads the current class from
// selectedClassId and acts on the marked classes.
#include "displays/TBeatGridDisplay.h"

#include <string>
#include <vector>

class TBeatClassification;

class TBeatClassDisplay : public TBeatGridDisplay {
    Q_OBJECT

public:
    explicit TBeatClassDisplay(QWidget* owner = nullptr);
    ~TBeatClassDisplay() override;

    void setBeatClassification(TBeatClassification* value);
    TBeatClassification* getBeatClassification() const { return classification; }
    // Only the classes whose full label equals it (letter case aside); ""
    // lists every class. Makes the first cell current.
    void setSelectedTypeLabel(const std::string& label);
    // Makes the cell of that class current when it is listed.
    void setSelectedClassId(int id);
    // Writes the ids of the marked classes in cell order; room for
    // getMultipleSelectionCount ids.
    void getMultipleSelectionClasses(int* ids) const;
    const std::vector<int>& getClassList() const { return classList; }

    void selectionChanged() override;
    // Rebuilds the class list from the classification.
    void reselectClasses();

    // The class of the current cell; -1 when no cell is current.
    int selectedClassId = -1;
    std::string selectedTypeLabel;

signals:
    void OnSelectClass(QObject* sender);

protected:
    int shownChannelCount() const override;
    bool hasModel() const override { return classification != nullptr; }
    bool acceptsInput() const override { return classification != nullptr; }
    int cellCount() const override { return static_cast<int>(classList.size()); }
    void rebuildCells() override { reselectClasses(); }
    bool clickSelects(int k) override;
    void drawCells(QPainter& painter) override;
    int publishedIdAt(int k) const override;
    int publishedId() const override { return selectedClassId; }
    void setPublishedId(int id) override { selectedClassId = id; }
    // An edit reorders the classes (a class that lost beats sorts later):
    // the frame stays on the class the host acts on, not on its old cell.
    int cellOfPublished() const override;

private:
    TBeatClassification* classification = nullptr;
    std::vector<int> classList;
};
