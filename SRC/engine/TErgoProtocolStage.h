#pragma once
// One stage of an exercise protocol: its phase, how long it runs and the
// ergometer settings applied while it runs.
//
// Settings are kept in default units ("km/h", "%", "watts") whatever the
// operator works in, so a protocol written in mph reads the same on a
// km/h desktop; callers name the units they give or want.
#include <map>
#include <string>

class TErgoProtocolStage {
public:
    enum TPhase { REST = 0, EXERCISE = 1, RECOVERY = 2 };

    TErgoProtocolStage() = default;

    int getPhase() const { return phase; }
    void setPhase(int value) { phase = value; }
    double getDuration() const { return duration; }
    void setDuration(double seconds) { duration = seconds; }
    bool getPrintStage() const { return printStage; }
    void setPrintStage(bool value) { printStage = value; }
    bool getStageVisible() const { return stageVisible; }
    void setStageVisible(bool value) { stageVisible = value; }
    const char* getComment() const { return comment.c_str(); }
    void setComment(const char* text) { comment = text ? text : ""; }

    // 0.0 for a parameter the stage does not carry, whatever the units.
    double getParameter(const char* name, const char* units) const;
    // The entry exists (at 0.0) before the conversion runs, so a refused
    // unit on a new name leaves that name behind at 0.0.
    void setParameter(const char* name, double value, const char* units);

    static const char* getDefaultUnits(const char* name);
    // A finite value converts to a finite one: past the largest double in
    // the unit asked for it is that largest, with its sign.
    static double convertFromDefaultUnits(const char* name, double value, const char* units);
    static double convertToDefaultUnits(const char* name, double value, const char* units);

    // The largest speed, incline and workload an entry takes typed, in the
    // unit it is typed in. No treadmill runs at 100 km/h or mph nor climbs
    // 100 %, no ergometer brakes at 10000 watts or kgm/min: beyond these a
    // value is a slip. One stored before these limits stood is kept as
    // stored; the stage's METs are worked out as at the largest of them.
    static constexpr double kLargestTypedSpeed = 99.9;
    static constexpr double kLargestTypedIncline = 99.9;
    static constexpr double kLargestTypedWorkload = 9999.9;

    // Parameter names as stored, exactly as they were set.
    const std::map<std::string, double>& getParameters() const { return parameters; }

private:
    int phase = REST;
    double duration = 180.0;
    // Every place that creates a stage sets both flags; a bare stage prints
    // and shows, which is what the protocol reader assumes for absent flags.
    bool printStage = true;
    bool stageVisible = true;
    std::map<std::string, double> parameters;
    std::string comment;
};
