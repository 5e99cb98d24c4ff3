/*
 * Keeps one beat's values with a presence flag beside each; reads and writes are range-checked,
 * lead values also against the attached signal's channel count, and shiftTime moves the time-like
 * lead values along with the beat.
 */
#include "signal/TBeat.h"

#include "signal/TSignal.h"

TBeat::TBeat()
{
    clear();
}

TBeat::TBeat(int id_, TSignal* signal_)
{
    clear();
    set(id_, signal_);
}

void TBeat::clear()
{
    id = 0;
    signal = nullptr;
    time = 0.0;
    duration = 0.0;
    for (int k = 0; k < valueCount; ++k) {
        // -1.0 is what getValue returns for a value never set, because getValue does not look at
        // the flag.
        values[k] = -1.0;
        valueFlags[k] = false;
    }
    for (int lead = 0; lead < maxLeads; ++lead) {
        for (int k = 0; k < leadValueCount; ++k) {
            leadValues[lead][k] = -1.0;
            leadValueFlags[lead][k] = false;
        }
    }
    classId = 0;
    valid = true;
}

void TBeat::set(int id_, TSignal* signal_)
{
    // Only the identity and the signal change; values left by an earlier beat stay until clear.
    id = id_;
    signal = signal_;
}

double TBeat::getValue(int k) const
{
    return k >= 0 && k < valueCount ? values[k] : 0.0;
}

void TBeat::setValue(int k, double v)
{
    if (k >= 0 && k < valueCount) {
        values[k] = v;
        valueFlags[k] = true;
    }
}

bool TBeat::leadInRange(int lead, int k) const
{
    return signal && lead >= 0 && lead < signal->getChannelCount() && lead < maxLeads && k >= 0 &&
           k < leadValueCount;
}

bool TBeat::hasLeadValue(int lead, int k) const
{
    return leadInRange(lead, k) && leadValueFlags[lead][k];
}

double TBeat::getLeadValue(int lead, int k) const
{
    return leadInRange(lead, k) ? leadValues[lead][k] : 0.0;
}

void TBeat::setLeadValue(int lead, int k, double v)
{
    if (leadInRange(lead, k)) {
        leadValues[lead][k] = v;
        leadValueFlags[lead][k] = true;
    }
}

void TBeat::shiftTime(double dt)
{
    time += dt;
    if (!signal) {
        return;
    }
    // Only leads that leadInRange accepts; polarities, ST values and widths are not times and stay
    // put.
    const int leads = signal->getChannelCount() < maxLeads ? signal->getChannelCount() : maxLeads;
    for (int lead = 0; lead < leads; ++lead) {
        for (int k = lvFiducial; k <= lvT; ++k) {
            if (leadValueFlags[lead][k]) {
                leadValues[lead][k] += dt;
            }
        }
    }
}
