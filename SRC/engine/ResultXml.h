#pragma once
// Results in the study file: one element per result inside `resultSet`,
// tagged by the result's kind, numbers in C formats whatever the locale.
//
// Results also come back from archives and imported files, so the reader
// trusts nothing: an element whose name is not in the set or whose tag does
// not fit the named result's kind is skipped, and so is one whose count is
// negative or beyond any real study (a count is never used to allocate more
// than that). A count that is not an integer at all is the one error; it
// raises the class library's conversion error and ends the reading. The
// study file's readers judge each value as they read it
// (readJudgedResultSet), so neither reaches a study they open.
#include "engine/TResult.h"

#include <pugixml.hpp>

#include <string>
#include <string_view>
#include <vector>

class TErgoResultSet;

namespace resultxml {

// Largest count a stored result may announce: far above one value per beat
// of a day-long recording, far below what would exhaust memory.
constexpr long long kMaxCount = 1000000;

// "valueResult", "valueArrayResult", "eventResult", "eventListResult",
// "trendResult"; null for a code outside 0 to 4.
const char* elementTag(int type);

// Adds the attributes and children of the result's kind to an element the
// caller created with the kind's tag and a `name` attribute.
void writeResult(pugi::xml_node element, const TResult& result);
// Fills the result from one child of `resultSet`; an element whose tag does
// not match the result's kind, or whose count is out of range, leaves the
// result untouched.
void readResult(pugi::xml_node element, TResult& result);

// Appends `resultSet` to parent with every result of the set, in name order.
pugi::xml_node writeResultSet(pugi::xml_node parent, TErgoResultSet& set);
// Reads the first `resultSet` at or below `node` into the set; no element
// leaves the set unchanged.
void readResultSet(pugi::xml_node node, TErgoResultSet& set);

// The first value of the first `resultSet` at or below `node` that no
// test has, as "<result> <what> '<text>'"; empty when there is none. Judged
// are the elements readResultSet takes in: a count that is not a whole
// number from 0 to kMaxCount, a number that does not convert whole or is
// not finite, and a negative measure (a heart rate, a pressure or a double
// product: every result but the ST levels and slopes, which fall below the
// baseline, and the METs and oxygen uptake of a stage that runs downhill).
// No size is damage: the session multiplies any heart rate by the pressure
// typed, and earlier reviews stored whatever number was typed, so studies
// of every size are held. An empty or absent number reads as 0 and is none
// of these.
std::string damagedValue(pugi::xml_node node, const TErgoResultSet& set);

// readResultSet and damagedValue in one reading: each number is converted
// once, judged as damagedValue judges it and taken into the set as
// readResultSet takes it. Answers what damagedValue answers; when that is
// not empty, the set holds part of the file and is to be thrown away.
std::string readJudgedResultSet(pugi::xml_node node, TErgoResultSet& set);

// Each number formatted with "%g" and followed by one blank.
std::string formatList(const std::vector<double>& values);
// Up to `max` numbers, token by token; a token that does not start with a
// number reads as 0.
std::vector<double> parseList(std::string_view text, long long max);

}  // namespace resultxml
