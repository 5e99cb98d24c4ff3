#include "signal/TChannel.h"

#include "signal/TSignal.h"

TChannel::TChannel(TSignal* owner, int position) : index(position), signal(owner) {}

void TChannel::getEnvelope(int first, int length, int* mins, int* maxs, int offset, int columns,
                           bool wrap)
{
    // Fewer samples than columns is drawn sample by sample by the caller.
    if (length <= 0 || columns <= 0 || length < columns || !mins || !maxs) {
        return;
    }
    const int perColumn = length / columns;
    const int remainder = length % columns;
    // Long columns are sampled with a stride: about 16 reads per column are
    // enough for a trace and keep full-disclosure pages cheap.
    const int stride = ((perColumn - 1) >> 4) + 1;
    const int sampleCount = signal->getSampleCount();

    int last = signal->getSample(index, first);
    int columnEnd = first;
    int position = first;
    int accumulator = 0;
    for (int c = 0; c < columns; ++c) {
        columnEnd += perColumn;
        accumulator += remainder;
        if (accumulator >= columns) {
            accumulator -= columns;
            ++columnEnd;
        }
        // Each column starts from the last sample of the one before, so
        // adjacent columns join without a gap.
        int mn = last;
        int mx = last;
        while (position < columnEnd) {
            last = signal->getSample(index, position);
            if (last > mx) {
                mx = last;
            } else if (last < mn) {
                mn = last;
            }
            position += stride;
        }
        // A sweep display continues with the previous page's samples.
        if (wrap && columnEnd >= sampleCount) {
            columnEnd -= length;
        }
        mins[offset + c] = mn;
        maxs[offset + c] = mx;
        position = columnEnd - 1;
    }
}
