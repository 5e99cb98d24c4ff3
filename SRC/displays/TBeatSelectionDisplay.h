#pragma once
// The beats of one class as a grid, one beat per cell in the class's own
// order: each cell draws half a second of every visible lead around the beat's
// fiducial point (mean removed, unit energy) and the beat's RR, coloured from
// green (on time) to red (premature). The host shows the class chosen in its
// class grid or tree and applies its beat commands to the marked beats, or to
// selectedBeatId when none is marked.
#include "displays/TBeatGridDisplay.h"
#include "signal/Vector.h"

class TBeat;
class TBeatClass;
class TBeatClassification;

class TBeatSelectionDisplay : public TBeatGridDisplay {
    Q_OBJECT

public:
    // The class id that shows nothing.
    static constexpr int noClass = -999;

    explicit TBeatSelectionDisplay(QWidget* owner = nullptr);
    ~TBeatSelectionDisplay() override;

    void setBeatClassification(TBeatClassification* value);
    TBeatClassification* getBeatClassification() const { return classification; }
    // Above 0 an ordinary class, 0 the unclassified beats, -1 the false beats,
    // anything else none. Back to the first cell, marks cleared.
    void setSelectedClassId(int id);
    // Makes the cell of that beat current when the shown class holds it.
    void setSelectedBeatId(int id);
    TBeatClass* getSelectedClass() const;
    // Half a second of the lead around the beat's fiducial point, 0.1 s before
    // it, mean removed and scaled to unit norm.
    Vector getBeatPattern(const TBeat& beat, int lead) const;
    void getMultipleSelectionBeats(int* ids) const;

    void selectionChanged() override;

    int selectedClassId = noClass;
    // The beat of the current cell; -1 when no beat is current.
    int selectedBeatId = -1;

signals:
    void OnSelectBeat(QObject* sender);

protected:
    int shownChannelCount() const override;
    bool hasModel() const override { return classification != nullptr; }
    bool acceptsInput() const override { return getSelectedClass() != nullptr; }
    int cellCount() const override;
    bool clickSelects(int k) override;
    void drawCells(QPainter& painter) override;
    int publishedIdAt(int k) const override;
    int publishedId() const override { return selectedBeatId; }
    void setPublishedId(int id) override { selectedBeatId = id; }

private:
    TBeatClassification* classification = nullptr;
};
