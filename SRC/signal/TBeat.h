#pragma once
// One detected heartbeat as a plain value: where it lies, its RR and rate,
// up to 17 measurements per lead with presence flags, and its class.
class TSignal;

class TBeat {
public:
    enum TValueIndex { bvRR = 0, bvMeanRR = 1, bvHeartRate = 2 };
    enum TLeadValueIndex {
        lvFiducial = 0,
        lvP = 1,
        lvQ = 2,
        lvR = 3,
        lvS = 4,
        lvT = 5,
        lvQRSPolarity = 6,
        lvPPolarity = 7,
        lvTPolarity = 8,
        lvDetected = 9,
        lvReserved = 10,
        lvSTLevel = 11,
        lvSTSlope = 12,
        lvQRSWidth = 13,
        lvQRSAmplitude = 14,
        lvPRInterval = 15,
        lvQTInterval = 16
    };
    static constexpr int valueCount = 3;
    static constexpr int leadValueCount = 17;
    static constexpr int maxLeads = 16;

    TBeat();
    TBeat(int id, TSignal* signal);

    void clear();
    void set(int id, TSignal* signal);

    // The stored value for k in 0..2, flagged or not; 0.0 for other k.
    double getValue(int k) const;
    void setValue(int k, double v);

    // Bounded by the signal's channel count; no signal means no lead.
    bool hasLeadValue(int lead, int k) const;
    double getLeadValue(int lead, int k) const;
    void setLeadValue(int lead, int k, double v);

    // Moves the beat and its flagged wave times (fiducial to T) by dt seconds,
    // as when a live beat is placed on the study's time line.
    void shiftTime(double dt);

    int id;
    TSignal* signal;
    double time;     // s from the start of the signal
    double duration; // s
    double values[valueCount];
    bool valueFlags[valueCount];
    double leadValues[maxLeads][leadValueCount];
    bool leadValueFlags[maxLeads][leadValueCount];
    int classId; // 0 unclassified; -1 a deleted (false) beat in stored records
    bool valid;

private:
    bool leadInRange(int lead, int k) const;
};
