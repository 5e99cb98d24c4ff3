#pragma once
// A signal computed on demand from another one by a block filter. A block is
// computed the first time it is locked, from the same-numbered source block
// and its two neighbours, and then lives in this signal's own block cache,
// so a filtered or transformed recording of any length costs only the
// blocks somebody looks at.
//
// It follows its source's growth as an observer. It unregisters when it is
// destroyed, so a view over a live signal may go away while the signal keeps
// growing; the source itself must outlive it.
#include "signal/TFilter.h"
#include "signal/TSignal.h"
#include "signal/TSignalObserver.h"

template <typename In, typename Out>
class TGeneratedSignal : public TSignal, public TSignalObserver {
public:
    // The filter is required and not owned.
    TGeneratedSignal(TSignal* source, TFilter<In, Out>* filter);
    ~TGeneratedSignal() override;

    int getSample(int channel, int index) override;
    void getSamples(int channel, int first, int count, double* out) override;

    // Takes over the source's size and forgets the computed blocks whose
    // source neighbourhood just received samples: a block computed while its
    // next source block (or its own) was missing or partial holds zeros
    // there and would otherwise be served stale for good. Observers of this
    // signal are told too, so a second stage stacked on this one follows.
    virtual void sourceChanged();
    void onAppend() override { sourceChanged(); }

    TSignal* getSource() const { return source; }

protected:
    void* loadBlock(int channel, int block) override;
    void freeBlock(void* block) override;

private:
    // Frees a cached computed block so the next lock computes it again;
    // a block somebody holds locked right now is left alone.
    void forgetBlock(int channel, int block);

    TSignal* source;
    TFilter<In, Out>* filter;
};

extern template class TGeneratedSignal<short, short>;
extern template class TGeneratedSignal<short, double>;
