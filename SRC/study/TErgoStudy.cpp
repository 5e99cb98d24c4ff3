#include "study/TErgoStudy.h"

#include "engine/TErgoAnalyzer.h"
#include "engine/TErgoProtocol.h"
#include "engine/TErgoResultSet.h"
#include "platform/base/Errors.h"
#include "platform/i18n/Translation.h"
#include "signal/TRawFileBeatClassification.h"
#include "study/TErgoDatabase.h"
#include "study/TXmlFileErgoEventList.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kUnsetDateTime = "00000000000000";

}  // namespace

TErgoStudy::TErgoStudy()
{
    results = new TErgoResultSet();
    protocol = new TErgoProtocol();
    std::strcpy(studyDateTime, kUnsetDateTime);
    std::strcpy(recordingDateTime, kUnsetDateTime);
}

TErgoStudy::~TErgoStudy()
{
    delete protocol;
    delete results;
}

void TErgoStudy::refuseIfReadOnly() const
{
    if (!readOnly) return;
    throw EAppError(readOnlyReason.empty() ? std::string(i18n::translate(readOnlyMessage)) : readOnlyReason);
}

void TErgoStudy::refuseChange() const
{
    refuseIfReadOnly();
    if (beforeWrite) beforeWrite();
}

void TErgoStudy::addTestEvent(double position, double duration, const std::string& description, bool showReport)
{
    TErgoEvent* event = events->addEvent();
    event->position = position;
    event->duration = duration;
    event->setDescription(description.c_str());
    event->showReport = showReport;
    events->save();
}

void TErgoStudy::saveTestEvents()
{
    events->save();
}

void TErgoStudy::saveDuringTest()
{
    if (ErgoDatabase) ErgoDatabase->saveStudy(this);
}

void TErgoStudy::registerAnalysis(const char* name, TErgoAnalysis* analysis)
{
    if (!analyses.emplace(name ? name : "", analysis).second) {
        throw ETextError("ya existe un análisis registrado con el mismo nombre");
    }
}

TErgoAnalysis* TErgoStudy::getAnalysis(const char* name) const
{
    auto it = analyses.find(name ? name : "");
    return it == analyses.end() ? nullptr : it->second;
}

void TErgoStudy::addObserver(IErgoStudyObserver* observer)
{
    observers.push_back(observer);
}

void TErgoStudy::removeObserver(IErgoStudyObserver* observer)
{
    std::erase(observers, observer);
}

// Walks a snapshot, so an observer may remove itself or another one from
// within its call; an observer removed meanwhile is not called any more
// (it may already be gone).
template <typename Call>
void TErgoStudy::notify(Call call)
{
    const std::vector<IErgoStudyObserver*> snapshot = observers;
    for (size_t i = 0; i < snapshot.size(); ++i) {
        IErgoStudyObserver* o = snapshot[i];
        // Skip an entry whose registration was dropped during this walk;
        // count repeats, since the same observer may be registered twice.
        const auto registered = std::count(observers.begin(), observers.end(), o);
        const auto seen = std::count(snapshot.begin(), snapshot.begin() + static_cast<long>(i), o);
        if (seen >= registered) continue;
        call(o);
    }
}

void TErgoStudy::notifyBeatsChanged()
{
    notify([this](IErgoStudyObserver* o) { o->onBeatsChanged(this); });
}

void TErgoStudy::notifyAnalysisDone()
{
    notify([this](IErgoStudyObserver* o) { o->onAnalysisDone(this); });
}

void TErgoStudy::analyze(IErgoAnalyzerObserver* progress)
{
    TErgoAnalyzer analyzer;
    // In key order of the registry, so every beat reaches the analyses in
    // the same order on every run.
    for (const auto& [name, analysis] : analyses) analyzer.addAnalysis(analysis);
    if (progress) analyzer.addObserver(progress);
    analyzer.analyze(classification);
    analyzed = true;
    notifyAnalysisDone();
}
