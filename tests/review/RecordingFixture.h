#pragma once
// A main window over a private copy of the recorded demo study with the study
// open, analysed and shown in its study window, as a cardiologist opens it;
// the study can be closed (its files written) and opened again to read what
// the views changed on disk.
#include "../app/ShellFixture.h"

#include "review/TFormStudy.h"
#include "review/TFrameStudyView.h"
#include "signal/TBeat.h"
#include "signal/TBeatClass.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoStudy.h"

#include <QApplication>

namespace recordingtest {

class TRecordingFixture : public shelltest::TShellFixture {
protected:
    void SetUp() override
    {
        TShellFixture::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        prepareConfig();
        start();
        window->resize(1400, 900);
        window->show();
        study = ErgoDatabase->openStudy(studyId);
        window->analyzeStudy(study);
        form = window->openStudyWindow(study);
        QApplication::processEvents();
    }
    void TearDown() override
    {
        if (reopened) ErgoDatabase->closeStudy(reopened);
        reopened = nullptr;
        TShellFixture::TearDown();
    }
    // Settings a test wants before the window is built.
    virtual void prepareConfig() {}

    template <typename View>
    View* view(const char* name) const
    {
        return dynamic_cast<View*>(form->view(name));
    }
    // Closes the study window (which writes the study's files) and opens the
    // study again straight from the database folder.
    TErgoStudy* closeAndReopen()
    {
        form->close();
        QApplication::processEvents();
        form = nullptr;
        study = nullptr;
        reopened = ErgoDatabase->openStudy(studyId);
        return reopened;
    }
    // The first beat of the first class of a basic type (0 normal, 1
    // ventricular...), from its middle; -1 when none.
    static int beatOfType(TErgoStudy* s, int type)
    {
        for (TBeatClass* c = s->classification->firstClass(); c; c = s->classification->nextClass()) {
            TBeat beat;
            if (c->getType() == type && c->getBeatCount() > 0 && c->getBeat(c->getBeatCount() / 2, beat)) return beat.id;
        }
        return -1;
    }
    static TBeat beatOf(TErgoStudy* s, int id)
    {
        TBeat beat;
        s->beats->getBeat(id, beat);
        return beat;
    }

    TErgoStudy* study = nullptr;
    TFormStudy* form = nullptr;
    TErgoStudy* reopened = nullptr;
};

}  // namespace recordingtest
