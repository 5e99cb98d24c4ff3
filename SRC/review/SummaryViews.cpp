/*
 * Registers four view factories with the study-view registry. Each is a lambda that builds its
 * frame for the owning widget and the study. The table view is the only one that also gets the
 * study's protocol.
 */
#include "review/SummaryViews.h"

#include "review/TFrameConclusionView.h"
#include "review/TFrameEventView.h"
#include "review/TFrameGraphicView.h"
#include "review/TFrameTableView.h"
#include "study/TErgoStudy.h"

void registerSummaryViews()
{
    studyviews::registerView("tables", [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new TFrameTableView(owner, study->protocol, study);
    });
    studyviews::registerView("graphics", [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new TFrameGraphicView(owner, study);
    });
    studyviews::registerView("events", [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new TFrameEventView(owner, study);
    });
    studyviews::registerView("conclusion", [](QWidget* owner, TErgoStudy* study) -> TFrameStudyView* {
        return new TFrameConclusionView(owner, study);
    });
}
