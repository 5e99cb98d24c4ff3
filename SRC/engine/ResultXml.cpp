#include "engine/ResultXml.h"

#include "engine/TErgoResultSet.h"
#include "engine/TEventList.h"
#include "engine/TTrend.h"
#include "engine/TValue.h"
#include "engine/TValueArray.h"
#include "platform/base/Errors.h"
#include "platform/base/NumberText.h"
#include "platform/xml/TXmlDocument.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

namespace resultxml {

namespace {

// A blank of the C locale, as the numbers are read whatever the desktop's
// locale; asked of every character of a study file's results, so asked
// here rather than of the C library.
bool isBlank(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

void setNumber(pugi::xml_node element, const char* attribute, double value)
{
    element.append_attribute(attribute) = numtext::formatG(value).c_str();
}

void setCount(pugi::xml_node element, long long count)
{
    element.append_attribute("count") = numtext::formatInt(count).c_str();
}

// An absent or empty attribute, or one without a number, reads as 0.
double readNumber(pugi::xml_node element, const char* attribute)
{
    return numtext::parseDouble(element.attribute(attribute).value()).value_or(0.0);
}

// The announced count, or nullopt when it cannot belong to a real study.
// Text that is no 32-bit integer fails like the class library's StrToInt.
std::optional<long long> readCount(pugi::xml_node element)
{
    const char* text = element.attribute("count").value();
    const long long count = numtext::toInt32(text);
    if (count < 0 || count > kMaxCount) return std::nullopt;
    return count;
}

std::vector<double> readList(pugi::xml_node element, const char* child, long long max)
{
    return parseList(xmlnode::childText(element, child), max);
}

}  // namespace

const char* elementTag(int type)
{
    switch (type) {
    case rtValue: return "valueResult";
    case rtValueArray: return "valueArrayResult";
    case rtEvent: return "eventResult";
    case rtEventList: return "eventListResult";
    case rtTrend: return "trendResult";
    default: return nullptr;
    }
}

std::string formatList(const std::vector<double>& values)
{
    std::string text;
    text.reserve(values.size() * 8);
    for (double v : values) {
        text += numtext::formatG(v);
        text += ' ';
    }
    return text;
}

std::vector<double> parseList(std::string_view text, long long max)
{
    std::vector<double> out;
    size_t pos = 0;
    while (static_cast<long long>(out.size()) < max) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        if (pos >= text.size()) break;
        size_t end = pos;
        while (end < text.size() && !isBlank(text[end])) ++end;
        out.push_back(numtext::parseDouble(text.substr(pos, end - pos)).value_or(0.0));
        pos = end;
    }
    return out;
}

namespace {

// The times of trends already written, as text. The ST level and slope
// trends of every lead stand at one sequence of times, the heart rate and
// METs at another: formatting each once instead of once per trend halves
// the numbers a stage change's save of a long test turns into text.
struct TTimesText {
    const TTrend* trend = nullptr;
    std::string text;
};
using TTimesTexts = std::vector<TTimesText>;

void writeResultWith(pugi::xml_node element, const TResult& result, TTimesTexts* times)
{
    switch (result.getType()) {
    case rtValue:
        setNumber(element, "value", static_cast<const TValue&>(result).value);
        break;
    case rtValueArray: {
        const auto& values = static_cast<const TValueArray&>(result).values;
        setCount(element, static_cast<long long>(values.size()));
        xmlnode::appendTextElement(element, "values", formatList(values));
        break;
    }
    case rtEvent: {
        const auto& event = static_cast<const TEvent&>(result);
        setNumber(element, "timestamp", event.timestamp);
        setNumber(element, "duration", event.duration);
        setNumber(element, "value", event.value);
        break;
    }
    case rtEventList: {
        const auto& events = static_cast<const TEventList&>(result).events;
        std::vector<double> starts, durations, values;
        for (const TEvent& e : events) {
            starts.push_back(e.timestamp);
            durations.push_back(e.duration);
            values.push_back(e.value);
        }
        setCount(element, static_cast<long long>(events.size()));
        xmlnode::appendTextElement(element, "timestamps", formatList(starts));
        xmlnode::appendTextElement(element, "durations", formatList(durations));
        xmlnode::appendTextElement(element, "values", formatList(values));
        break;
    }
    case rtTrend: {
        const auto& trend = static_cast<const TTrend&>(result);
        std::vector<double> values;
        values.reserve(static_cast<size_t>(trend.getCount()));
        for (int i = 0; i < trend.getCount(); ++i) values.push_back(trend.getValue(i));
        setCount(element, trend.getCount());
        const TTimesText* known = nullptr;
        if (times != nullptr) {
            for (const TTimesText& t : *times) {
                if (trend.hasTimesOf(*t.trend)) known = &t;
            }
        }
        if (known == nullptr) {
            std::vector<double> stamps;
            stamps.reserve(values.size());
            for (int i = 0; i < trend.getCount(); ++i) stamps.push_back(trend.getTime(i));
            std::string text = formatList(stamps);
            xmlnode::appendTextElement(element, "timestamps", text);
            if (times != nullptr) times->push_back({&trend, std::move(text)});
        } else {
            xmlnode::appendTextElement(element, "timestamps", known->text);
        }
        xmlnode::appendTextElement(element, "values", formatList(values));
        break;
    }
    }
}

}  // namespace

void writeResult(pugi::xml_node element, const TResult& result)
{
    writeResultWith(element, result, nullptr);
}

void readResult(pugi::xml_node element, TResult& result)
{
    const char* tag = elementTag(result.getType());
    if (!tag || std::strcmp(element.name(), tag) != 0) return;

    switch (result.getType()) {
    case rtValue:
        static_cast<TValue&>(result).value = readNumber(element, "value");
        break;
    case rtValueArray: {
        const auto n = readCount(element);
        if (!n) return;
        auto& values = static_cast<TValueArray&>(result).values;
        const std::vector<double> read = readList(element, "values", *n);
        values.resize(static_cast<size_t>(*n), 0.0);
        std::copy(read.begin(), read.end(), values.begin());
        break;
    }
    case rtEvent: {
        auto& event = static_cast<TEvent&>(result);
        event.timestamp = readNumber(element, "timestamp");
        event.duration = readNumber(element, "duration");
        event.value = readNumber(element, "value");
        break;
    }
    case rtEventList: {
        const auto n = readCount(element);
        if (!n) return;
        const std::vector<double> starts = readList(element, "timestamps", *n);
        const std::vector<double> durations = readList(element, "durations", static_cast<long long>(starts.size()));
        const std::vector<double> values = readList(element, "values", static_cast<long long>(durations.size()));
        auto& events = static_cast<TEventList&>(result).events;
        for (size_t i = 0; i < values.size(); ++i) events.emplace_back("", starts[i], durations[i], values[i]);
        break;
    }
    case rtTrend: {
        const auto n = readCount(element);
        if (!n) return;
        const std::vector<double> times = readList(element, "timestamps", *n);
        const std::vector<double> values = readList(element, "values", static_cast<long long>(times.size()));
        auto& trend = static_cast<TTrend&>(result);
        for (size_t i = 0; i < values.size(); ++i) trend.add(times[i], values[i]);
        break;
    }
    }
}

pugi::xml_node writeResultSet(pugi::xml_node parent, TErgoResultSet& set)
{
    pugi::xml_node element = parent.append_child("resultSet");
    TTimesTexts times;
    for (const char* name = set.getFirstResultName(); name; name = set.getNextResultName()) {
        const TResult* result = set.getResult(name);
        pugi::xml_node child = element.append_child(elementTag(result->getType()));
        child.append_attribute("name") = name;
        writeResultWith(child, *result, &times);
    }
    return element;
}

namespace {

// The first resultSet element at or below node.
pugi::xml_node resultSetOf(pugi::xml_node node)
{
    return std::strcmp(node.name(), "resultSet") == 0 ? node : xmlnode::firstDescendant(node, "resultSet");
}

// The range a number of a result may take: a measure (a rate, a pressure,
// a load) is never negative; an ST level or slope and a time are only
// numbers. None has a largest: a double product is the heart rate times
// any pressure the session took, and earlier reviews stored any number
// typed.
struct TRange {
    double lowest;
    double highest;
};
constexpr double kNoLimit = std::numeric_limits<double>::max();
constexpr TRange kMeasure{0.0, kNoLimit};
constexpr TRange kSigned{-kNoLimit, kNoLimit};
constexpr TRange kTime{-kNoLimit, kNoLimit};

// Whether a number that no blank stands before is no value of a test; the
// number read is left in value.
bool damagedFigure(std::string_view text, TRange range, double& value)
{
    const std::optional<double> v = numtext::parseDoubleStrict(text);
    if (!v) return true;
    value = *v;
    return !std::isfinite(value) || value < range.lowest || value > range.highest;
}

// Whether a number of a result is no value of a test. Blank reads as 0, as
// the readers take it; the number read is left in value.
bool damagedNumber(std::string_view text, TRange range, double& value)
{
    std::string_view t = text;
    while (!t.empty() && isBlank(t.front())) t.remove_prefix(1);
    value = 0.0;
    return !t.empty() && damagedFigure(t, range, value);
}

// The first token of a list that is no value of a test; nullopt when all
// are values. With values, the numbers read are kept there, up to max of
// them: as many as the reader takes.
std::optional<std::string> damagedToken(std::string_view text, TRange range, std::vector<double>* values = nullptr,
                                        size_t max = 0)
{
    size_t pos = 0;
    double value = 0.0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos])) ++pos;
        size_t end = pos;
        while (end < text.size() && !isBlank(text[end])) ++end;
        if (end > pos) {
            if (damagedFigure(text.substr(pos, end - pos), range, value)) {
                return std::string(text.substr(pos, end - pos));
            }
            if (values != nullptr && values->size() < max) values->push_back(value);
        }
        pos = end;
    }
    return std::nullopt;
}

// What one result element holds, as the judgement read it: read once, so
// that the reading takes the very numbers judged.
struct TReadNumbers {
    long long count = 0;
    double timestamp = 0.0;
    double duration = 0.0;
    double value = 0.0;
    std::vector<double> timestamps;
    std::vector<double> durations;
    std::vector<double> values;
};

// Fills the result as readResult does from the same element, from the
// numbers the judgement read of it; each list holds no more than the
// reader takes.
void fillResult(TResult& result, TReadNumbers& read)
{
    switch (result.getType()) {
    case rtValue: static_cast<TValue&>(result).value = read.value; break;
    case rtValueArray: {
        auto& values = static_cast<TValueArray&>(result).values;
        values.resize(static_cast<size_t>(read.count), 0.0);
        std::copy(read.values.begin(), read.values.end(), values.begin());
        break;
    }
    case rtEvent: {
        auto& event = static_cast<TEvent&>(result);
        event.timestamp = read.timestamp;
        event.duration = read.duration;
        event.value = read.value;
        break;
    }
    case rtEventList: {
        auto& events = static_cast<TEventList&>(result).events;
        for (size_t i = 0; i < read.values.size(); ++i) {
            events.emplace_back("", read.timestamps[i], read.durations[i], read.values[i]);
        }
        break;
    }
    case rtTrend: {
        auto& trend = static_cast<TTrend&>(result);
        for (size_t i = 0; i < read.values.size(); ++i) trend.add(read.timestamps[i], read.values[i]);
        break;
    }
    }
}

// damagedValue's walk; with read, each result judged sound is filled from
// the numbers its judgement read, as readResult fills it.
std::string judgeResultSet(pugi::xml_node node, const TErgoResultSet& set, bool read)
{
    const pugi::xml_node element = resultSetOf(node);
    if (!element) return {};
    TReadNumbers numbers;
    for (pugi::xml_node child : xmlnode::elementChildren(element)) {
        const std::string name = child.attribute("name").value();
        TResult* result = set.getResult(name.c_str());
        const char* tag = result ? elementTag(result->getType()) : nullptr;
        if (!tag || std::strcmp(child.name(), tag) != 0) continue;
        // ST levels and slopes are measured from the baseline, either side
        // of it; METs and the oxygen uptake are worked out from the stage's
        // speed and incline, and a stage may run downhill (a ramp takes the
        // incline pasted, a sign too); every other result is a rate or a
        // pressure.
        const bool signedResult = name.rfind("ST", 0) == 0 || name.rfind("METS", 0) == 0 || name == "MAX_METS" ||
                                  name == "MAX_VO2";
        const TRange measure = signedResult ? kSigned : kMeasure;
        const auto damaged = [&](const char* what, std::string_view text) {
            return name + " " + what + " '" + numtext::quotable(text) + "'";
        };
        // Each number is converted once: judged, and kept for the reading.
        // A list keeps as many as the reader takes: the count's, then no
        // more than the list before it gave.
        size_t room = 0;
        const auto attribute = [&](const char* what, TRange range, double& into) -> std::string {
            const char* text = child.attribute(what).value();
            return damagedNumber(text, range, into) ? damaged(what, text) : std::string();
        };
        const auto list = [&](const char* what, TRange range, std::vector<double>& into) -> std::string {
            const std::string text = xmlnode::childText(child, what);
            into.clear();
            const auto token = damagedToken(text, range, read ? &into : nullptr, room);
            room = into.size();
            return token ? damaged(what, *token) : std::string();
        };
        std::string found;
        switch (result->getType()) {
        case rtValue: found = attribute("value", measure, numbers.value); break;
        case rtEvent:
            found = attribute("timestamp", kTime, numbers.timestamp);
            if (found.empty()) found = attribute("duration", kMeasure, numbers.duration);
            if (found.empty()) found = attribute("value", measure, numbers.value);
            break;
        default: {
            const char* count = child.attribute("count").value();
            const auto n = numtext::parseIntStrict(count);
            if (!n || *n < 0 || *n > kMaxCount) return damaged("count", count);
            numbers.count = *n;
            room = static_cast<size_t>(*n);
            const bool trend = result->getType() == rtTrend;
            const bool events = result->getType() == rtEventList;
            // Times run from the test's start and may stand before it.
            if (trend || events) found = list("timestamps", kTime, numbers.timestamps);
            if (found.empty() && events) found = list("durations", kMeasure, numbers.durations);
            if (found.empty()) found = list("values", measure, numbers.values);
            break;
        }
        }
        if (!found.empty()) return found;
        if (read) fillResult(*result, numbers);
    }
    return {};
}

}  // namespace

std::string damagedValue(pugi::xml_node node, const TErgoResultSet& set)
{
    return judgeResultSet(node, set, false);
}

std::string readJudgedResultSet(pugi::xml_node node, TErgoResultSet& set)
{
    return judgeResultSet(node, set, true);
}

void readResultSet(pugi::xml_node node, TErgoResultSet& set)
{
    pugi::xml_node element = resultSetOf(node);
    if (!element) return;
    for (pugi::xml_node child : xmlnode::elementChildren(element)) {
        // A name the set does not hold (or none at all) names nothing to fill.
        if (TResult* result = set.getResult(child.attribute("name").value())) readResult(child, *result);
    }
}

}  // namespace resultxml
