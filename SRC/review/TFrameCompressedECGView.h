#pragma once
// Full disclosure of the whole recording, one lead at a time, as lines of a
// chosen number of seconds with the beats coloured by class; a click on a
// beat moves the ECG strip of the window to it.
#include "review/TFrameStudyView.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TCompressedEcgDisplay;

class TFrameCompressedECGView : public TFrameStudyView {
    Q_OBJECT
public:
    TFrameCompressedECGView(QWidget* owner, TErgoStudy* study);

    void refresh() override;
    void retranslate() override;

    bool showCM5 = false;
    QComboBox* cbChannel = nullptr;
    QLineEdit* edJumpToTime = nullptr;
    QPushButton* btJumpToTime = nullptr;
    QComboBox* cbLines = nullptr;
    QComboBox* cbSecsLine = nullptr;
    QLabel* lbFullDisclosureHeightFactor = nullptr;
    QComboBox* cbHeightFactor = nullptr;
    TCompressedEcgDisplay* ecgDisplay = nullptr;

    void cbChannelChange();
    void cbLinesChange();
    void cbSecsLineChange();
    void cbHeightFactorChange();
    void btJumpToTimeClick();

private:
    QLabel* captions[3] = {};
};
