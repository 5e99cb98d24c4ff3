// The review's beat edits on a study: deleting, restoring and relabelling
// beats and classes while the beat file, the classes and the RR values stay
// consistent.
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"

#include "platform/base/Errors.h"

#include <strings.h>

namespace {

// Refuses a label the classification would refuse, with the same texts,
// before any beat leaves its class.
void checkLabel(const TBeatClassification& classification, const char* label)
{
    if (label == nullptr || *label == '\0') {
        throw ETextError("TBeatClassification::labelClass : la etiqueta no puede ser vacía");
    }
    if (classification.findBasicType(label) < 0) {
        throw ETextError("TBeatClassification::labelClass : etiqueta inválida (tipo inválido)");
    }
    for (int32_t i = 0; i < classification.getLabelCount(); ++i) {
        const char* entry = classification.getSubtypeLabel(i);
        if (entry && ::strcasecmp(entry, label) == 0) return;
    }
    throw ETextError("TBeatClassification::labelClass : etiqueta inválida (subtipo inexistente)");
}

}  // namespace

bool TErgoStudy::nextValidBeat(int index, TBeat& out)
{
    bool found = beats->getNextBeat(index, out);
    while (found && !out.valid) found = beats->getNextBeat(out.id, out);
    return found;
}

bool TErgoStudy::previousValidBeat(int index, TBeat& out)
{
    bool found = beats->getPreviousBeat(index, out);
    while (found && !out.valid) found = beats->getPreviousBeat(out.id, out);
    return found;
}

// The RR of a beat after an edit: the smallest positive distance over the
// leads between the two R waves, or between the fiducial points where a
// lead lacks an R wave in either beat.
void TErgoStudy::setEditRR(TBeat& later, const TBeat* earlier)
{
    double rr = 0.0;
    if (earlier) {
        const int channels = signal ? signal->getChannelCount() : 0;
        for (int c = 0; c < channels; ++c) {
            const bool bothR = later.hasLeadValue(c, TBeat::lvR) && earlier->hasLeadValue(c, TBeat::lvR);
            const int k = bothR ? TBeat::lvR : TBeat::lvFiducial;
            const double d = later.getLeadValue(c, k) - earlier->getLeadValue(c, k);
            if (d > 0.0 && (rr == 0.0 || d < rr)) rr = d;
        }
    }
    later.setValue(TBeat::bvRR, rr);
}

void TErgoStudy::updateClassRR(const TBeat& beat)
{
    if (beat.classId <= 0) return;
    if (TBeatClass* c = classification->getClass(beat.classId)) c->updateRRSums();
}

void TErgoStudy::takeOutOfClass(const TBeat& beat)
{
    if (beat.classId == 0) {
        classification->unclassifiedClass()->removeBeat(beat.id);
        return;
    }
    TBeatClass* c = classification->getClass(beat.classId);
    if (!c) return;
    c->removeBeat(beat.id);
    if (c->getBeatCount() == 0) classification->deleteClass(beat.classId);
}

bool TErgoStudy::removeBeat(const TBeat& beat)
{
    refuseIfReadOnly();
    if (!beat.valid || beat.classId < 0) return false;
    beats->markDeleted(beat.id);
    TBeat next;
    if (nextValidBeat(beat.id, next)) {
        TBeat previous;
        const bool hasPrevious = previousValidBeat(beat.id, previous);
        setEditRR(next, hasPrevious ? &previous : nullptr);
        beats->updateBeat(next);
        updateClassRR(next);
    }
    takeOutOfClass(beat);
    classification->falseBeatClass()->addBeat(beat.id);
    return true;
}

void TErgoStudy::deleteBeat(int index)
{
    deleteBeats(&index, 1);
}

void TErgoStudy::deleteBeats(const int* indices, int count)
{
    refuseIfReadOnly();
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        TBeat beat;
        if (beats->getBeat(indices[i], beat) && removeBeat(beat)) removed = true;
    }
    if (!removed) return;
    analyzed = false;
    notifyBeatsChanged();
}

void TErgoStudy::undeleteBeat(int index)
{
    refuseIfReadOnly();
    TBeat beat;
    if (!beats->getBeat(index, beat) || (beat.valid && beat.classId >= 0)) return;
    beats->markRestored(index);
    TBeat restored;
    beats->getBeat(index, restored);
    TBeat previous;
    const bool hasPrevious = previousValidBeat(index, previous);
    setEditRR(restored, hasPrevious ? &previous : nullptr);
    beats->updateBeat(restored);
    TBeat next;
    if (nextValidBeat(index, next)) {
        setEditRR(next, &restored);
        beats->updateBeat(next);
        updateClassRR(next);
    }
    classification->falseBeatClass()->removeBeat(index);
    classification->unclassifiedClass()->addBeat(index);
    analyzed = false;
    notifyBeatsChanged();
}

void TErgoStudy::reclassifyBeat(int index, const char* label)
{
    reclassifyBeats(&index, 1, label);
}

void TErgoStudy::reclassifyBeats(const int* indices, int count, const char* label)
{
    refuseIfReadOnly();
    // The label is checked before anything moves, so a refused label leaves
    // the beats where they were.
    checkLabel(*classification, label);
    TBeatClass* target = nullptr;
    for (int i = 0; i < count; ++i) {
        TBeat beat;
        if (!beats->getBeat(indices[i], beat) || !beat.valid || beat.classId < 0) continue;
        takeOutOfClass(beat);
        if (!target) {
            target = classification->newClass();
            classification->labelClass(target->getId(), label);
        }
        target->addBeat(beat.id);
    }
    if (!target) return;
    analyzed = false;
    notifyBeatsChanged();
}

void TErgoStudy::reclassifyClass(int classId, const char* label)
{
    reclassifyClasses(&classId, 1, label);
}

void TErgoStudy::reclassifyClasses(const int* classIds, int count, const char* label)
{
    refuseIfReadOnly();
    for (int i = 0; i < count; ++i) classification->labelClass(classIds[i], label);
    analyzed = false;
    notifyBeatsChanged();
}
