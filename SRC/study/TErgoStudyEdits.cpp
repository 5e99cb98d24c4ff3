// The review's beat edits on a study: deleting, restoring and relabelling
// beats and classes while the beat file, the classes and the RR values stay
// consistent.
#include "signal/TBeat.h"
#include "signal/TBeatClassification.h"
#include "signal/TRawFileBeatClassification.h"
#include "signal/TRawFileBeatList.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoStudy.h"
#include "study/TXmlFileErgoEventList.h"

#include "platform/base/DiskFull.h"
#include "platform/base/Errors.h"
#include "platform/i18n/FileFailureText.h"
#include "platform/i18n/Translation.h"

#include <strings.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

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

// A beat edit is made in memory and stored once it is complete: the classes
// and the beat list whole are each written to a temporary file, and only
// once both are on disk are they renamed over the old ones, the classes
// first. The classes are the edit's record: once they are placed the edit
// is stored, and a beat list left behind them (a kill, a power cut) is
// completed from them by the next opening. A write refused before the
// classes are placed (a disk without room among the causes) leaves both
// files as they were; a beat list refused after them puts the old classes
// back. Either way the edit waits in memory, the beat list and the classes
// together: the next edit or the closing stores them, or the operator gives
// them up. Only when the old classes cannot be put back either does the
// edit stand, as the classes on disk tell it. Once the beat list is renamed
// into place the edit is stored: nothing after it refuses it. The refusal reaches the
// caller once the observers have the edit, for the window to say why.
void TErgoStudy::storeEdit()
{
    analyzed = false;
    std::exception_ptr refused;
    try {
        storeBeatsAndClasses();
    } catch (...) {
        refused = std::current_exception();
    }
    notifyBeatsChanged();
    if (refused) std::rethrow_exception(refused);
}

void TErgoStudy::storeBeatsAndClasses()
{
    if (beforeWrite) beforeWrite();
    // A prepared file that is not placed goes, and its room with it.
    struct TPrepared {
        TRawFileBeatList* beats;
        TRawFileBeatClassification* classes;
        ~TPrepared()
        {
            if (beats) beats->dropPreparedEdit();
            if (classes) classes->dropPreparedEdit();
        }
    } prepared{beats, classification};
    if (classification) classification->prepareEdit();
    if (beats) beats->prepareEdit();
    const bool classesPlaced = classification && classification->placeEdit();
    if (!beats) return;
    try {
        beats->placeEdit();
    } catch (...) {
        if (!classesPlaced) throw;
        try {
            classification->takeBackEdit();
        } catch (...) {
            // The classes keep the edit: it stands, and the beat list
            // follows them at the next store or the next opening.
            return;
        }
        throw;
    }
}

void TErgoStudy::storeClasses()
{
    try {
        classification->saveEdit();
    } catch (const EDiskFullError&) {
    }
}

void TErgoStudy::giveUpReviewWork()
{
    reviewWorkGivenUp = true;
    if (classification) classification->keepStored();
    if (events) events->keepStored();
}

void TErgoStudy::saveReviewWork()
{
    if (reviewWorkGivenUp) return;
    std::string said;
    std::string withCauses;
    std::optional<EWriteError> refusal;
    bool otherCause = false;
    const auto saveChanged = [&](const char* what, auto* file) {
        if (readOnly || !file) return false;
        try {
            if (beforeWrite) beforeWrite();
            file->save();
            return true;
        } catch (const std::exception& e) {
            const std::string line = i18n::translate(what);
            said += (said.empty() ? "" : "\n") + line;
            // A file that would not open or read is named with the cause.
            const std::string fileSaid = filefailure::text(e);
            withCauses += (withCauses.empty() ? "" : "\n") + line + " (" + (fileSaid.empty() ? e.what() : fileSaid) + ")";
            const auto* refused = dynamic_cast<const EWriteError*>(&e);
            if (refused == nullptr ||
                (refusal && diskfull::causeOf(refusal->error()) != diskfull::causeOf(refused->error()))) {
                otherCause = true;
            } else if (!refusal) {
                refusal.emplace(*refused);
            }
            return false;
        }
    };
    // A beat edit a write refused waits with its classes: the two are
    // stored as one, so the two files never tell the edit apart. A beat
    // list left behind classes that hold its edit already is placed too;
    // when it cannot be, nothing of the operator's is lost (the next opening
    // completes it from the classes), so nothing is said. Only what changed
    // is written, and only that is said when it could not be.
    struct TBeatEditSave {
        TErgoStudy* study;
        void save() { study->storeBeatsAndClasses(); }
    } beatEdit{this};
    if (beats && beats->editPending() && classification && !classification->isChanged()) {
        if (!readOnly) {
            try {
                storeBeatsAndClasses();
            } catch (const std::exception&) {
            }
        }
    } else if (beats && beats->editPending()) {
        saveChanged("No se guardaron los latidos editados ni su clasificación.", &beatEdit);
    } else if (classification && classification->isChanged()) {
        saveChanged("No se guardó la clasificación de los latidos.", classification);
    }
    if (events && events->isChanged()) saveChanged("No se guardaron los eventos.", events);
    if (said.empty()) return;
    if (!otherCause) diskfull::retell(*refusal, said);
    throw ETextError(withCauses);
}

namespace {

// The records a beat edit changes wait in memory until the edit is stored;
// an edit that changed nothing leaves the beat list writing in place.
class TBeatEdit {
public:
    explicit TBeatEdit(TRawFileBeatList& beats) : beats(beats) { beats.beginEdit(); }
    ~TBeatEdit() { beats.endEdit(); }
    TBeatEdit(const TBeatEdit&) = delete;
    TBeatEdit& operator=(const TBeatEdit&) = delete;

private:
    TRawFileBeatList& beats;
};

}  // namespace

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
    refuseChange();
    TBeatEdit edit(*beats);
    bool removed = false;
    for (int i = 0; i < count; ++i) {
        TBeat beat;
        if (beats->getBeat(indices[i], beat) && removeBeat(beat)) removed = true;
    }
    if (!removed) return;
    storeEdit();
}

void TErgoStudy::undeleteBeat(int index)
{
    refuseChange();
    TBeatEdit edit(*beats);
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
    storeEdit();
}

void TErgoStudy::reclassifyBeat(int index, const char* label)
{
    reclassifyBeats(&index, 1, label);
}

void TErgoStudy::reclassifyBeats(const int* indices, int count, const char* label)
{
    refuseChange();
    // The label is checked before anything moves, so a refused label leaves
    // the beats where they were.
    checkLabel(*classification, label);
    TBeatEdit edit(*beats);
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
    storeEdit();
}

void TErgoStudy::reclassifyClass(int classId, const char* label)
{
    reclassifyClasses(&classId, 1, label);
}

void TErgoStudy::reclassifyClasses(const int* classIds, int count, const char* label)
{
    refuseChange();
    for (int i = 0; i < count; ++i) classification->labelClass(classIds[i], label);
    storeEdit();
}

int32_t TErgoStudy::mendBeatClasses()
{
    if (readOnly || !beats || !classification) return 0;
    const int count = beats->getCount();
    const auto classOf = [&](int32_t id) -> TBeatClass* {
        if (id == -1) return classification->falseBeatClass();
        if (id == 0) return classification->unclassifiedClass();
        return classification->getClass(id);
    };
    std::vector<int32_t> classIds{-1, 0};
    for (TBeatClass* c = classification->firstClass(); c; c = classification->nextClass()) classIds.push_back(c->getId());
    const auto idsOf = [](const TBeatClass& c) {
        std::vector<int32_t> ids(static_cast<size_t>(c.getBeatCount()));
        c.getBeatIds(ids.data());
        return ids;
    };
    // Which classes hold each beat, in the order of classIds.
    std::vector<std::vector<int32_t>> holders(static_cast<size_t>(count));
    bool classified = false;
    for (int32_t classId : classIds) {
        for (int32_t id : idsOf(*classOf(classId))) {
            if (id < 0 || id >= count) continue;
            holders[static_cast<size_t>(id)].push_back(classId);
            classified = true;
        }
    }
    // A study whose classes were never stored (its recording was cut short)
    // is classified whole when it is opened, not mended beat by beat.
    if (!classified) return 0;

    int32_t moved = 0;
    // Classes holding a beat whose RR the mend set: their RR sums follow.
    std::vector<int32_t> measured;
    const auto measure = [&](TBeat& later, const TBeat* earlier) {
        setEditRR(later, earlier);
        beats->updateBeat(later);
        if (later.classId > 0) measured.push_back(later.classId);
    };
    TBeat beat;
    for (int id = 0; id < count; ++id) {
        if (!beats->getBeat(id, beat)) continue;
        const std::vector<int32_t>& held = holders[static_cast<size_t>(id)];
        // The classes are placed before the beat list, so they hold the
        // edit: the beat goes to the class that holds it. A beat no class
        // or several classes hold (damaged files, no edit leaves them so)
        // goes to the class its record names, when that class is there.
        int32_t named = beat.classId < 0 ? -1 : beat.classId;
        if (named > 0 && !classification->getClass(named)) named = 0;
        int32_t target = named;
        if (held.size() == 1) {
            target = held.front();
        } else if (held.size() > 1 && std::find(held.begin(), held.end(), named) == held.end()) {
            target = held.front();
        }
        if (held.size() != 1) {
            bool targetHolds = false;
            for (int32_t classId : held) {
                if (classId == target && !targetHolds) {
                    targetHolds = true;
                    continue;
                }
                TBeatClass* c = classOf(classId);
                if (!c) continue;
                c->removeBeat(id);
                if (classId > 0 && c->getBeatCount() == 0) classification->deleteClass(classId);
            }
            // Stores the class in the record too.
            if (!targetHolds) classOf(target)->addBeat(id);
        }
        if (beat.classId == target) continue;
        ++moved;
        const bool wasValid = beat.classId >= 0;
        beat.classId = target;
        beat.valid = target >= 0;
        beats->updateBeat(beat);
        if (wasValid == beat.valid) continue;
        // The RR values follow as the edit computed them, beat by beat in
        // the order of the beat list: the next valid beat after a false one
        // measured from the valid beat before it; a restored beat measured
        // from the valid beat before it, and the next one from it.
        TBeat previous;
        const bool hasPrevious = previousValidBeat(id, previous);
        TBeat next;
        if (beat.valid) {
            measure(beat, hasPrevious ? &previous : nullptr);
            if (nextValidBeat(id, next)) measure(next, &beat);
        } else if (nextValidBeat(id, next)) {
            measure(next, hasPrevious ? &previous : nullptr);
        }
    }
    if (moved == 0 && !classification->isChanged()) return 0;
    for (int32_t classId : measured) {
        if (TBeatClass* c = classification->getClass(classId)) c->updateRRSums();
    }
    analyzed = false;
    if (classification->isChanged()) storeClasses();
    return moved;
}
