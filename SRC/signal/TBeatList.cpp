/*
 * Builds stepping and time lookups for any beat list on its getBeat and getCount: steps are id
 * arithmetic, and the time lookups are binary searches that may leave out holding a beat read
 * during the search even when they return false.
 */
#include "signal/TBeatList.h"

bool TBeatList::getNextBeat(int id, TBeat& out)
{
    return getBeat(id + 1, out);
}

bool TBeatList::getPreviousBeat(int id, TBeat& out)
{
    return getBeat(id - 1, out);
}

bool TBeatList::getFirstBeat(TBeat& out)
{
    return getBeat(0, out);
}

bool TBeatList::getLastBeat(TBeat& out)
{
    // On an empty list this asks for id -1, which getBeat refuses.
    return getBeat(getCount() - 1, out);
}

bool TBeatList::getBeatAt(double t, TBeat& out)
{
    int lo = 0;
    int hi = getCount() - 1;
    while (lo <= hi) {
        const int mid = lo + (hi - lo) / 2;
        getBeat(mid, out);
        if (t >= out.time) {
            // A t falling between one beat's end and the next beat's time finds nothing.
            if (t < out.time + out.duration) {
                return true;
            }
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    return false;
}

bool TBeatList::getBeatAfter(double t, TBeat& out)
{
    int lo = 0;
    int hi = getCount() - 1;
    while (lo < hi) {
        const int mid = lo + (hi - lo) / 2;
        getBeat(mid, out);
        if (t >= out.time) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    if (lo != hi) {
        return false;
    }
    getBeat(lo, out);
    return t < out.time;
}

bool TBeatList::getBeatBefore(double t, TBeat& out)
{
    int lo = 0;
    int hi = getCount() - 1;
    while (lo < hi) {
        // Rounding mid up lets lo = mid always shrink the range.
        const int mid = lo + (hi - lo + 1) / 2;
        getBeat(mid, out);
        if (t > out.time) {
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    if (lo != hi) {
        return false;
    }
    getBeat(lo, out);
    return t > out.time;
}
