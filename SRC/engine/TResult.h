#pragma once
// A named measurement of a study. The kind code decides which element
// stores it in the study file and which class a reader casts it to.
#include <cstdint>
#include <string>

enum TResultType : uint8_t {
    rtValue = 0,       // TValue
    rtValueArray = 1,  // TValueArray
    rtEvent = 2,       // TEvent
    rtEventList = 3,   // TEventList
    rtTrend = 4,       // TTrend and the group trends
};

class TResult {
public:
    virtual ~TResult() = default;

    TResultType getType() const { return type; }
    const char* getDescription() const { return description.c_str(); }

protected:
    TResult(TResultType kind, const char* caption) : type(kind), description(caption ? caption : "") {}
    TResult(const TResult&) = default;
    TResult& operator=(const TResult&) = default;

private:
    TResultType type;
    std::string description;
};
