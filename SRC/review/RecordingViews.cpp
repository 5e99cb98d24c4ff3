/*
 * Fills the study view registry with one factory per recording view, each creating its view for an
 * owner widget and a study. Each view is registered under its fixed name, in the order listed.
 */
#include "review/RecordingViews.h"

#include "review/TFrameArrhythmiaView.h"
#include "review/TFrameAverageView.h"
#include "review/TFrameClassificationView.h"
#include "review/TFrameCompressedECGView.h"
#include "review/TFrameDataView.h"
#include "review/TFrameECGView.h"

// A view registered before (a test's stand-in) is left in place.
template <typename View>
static void add(const char* name)
{
    if (studyviews::isRegistered(name)) return;
    // The lambda captures nothing; the view type comes only from the template argument, and each
    // call of the factory creates a new view.
    studyviews::registerView(name, [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new View(owner, study);
    });
}

void registerRecordingViews()
{
    add<TFrameECGView>("ecg");
    add<TFrameDataView>("data");
    add<TFrameCompressedECGView>("compressedEcg");
    add<TFrameAverageView>("averages");
    add<TFrameClassificationView>("classification");
    add<TFrameArrhythmiaView>("arrhythmia");
}
