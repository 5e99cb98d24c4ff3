#pragma once
// The translated beat-type vocabulary of a run.
//
// Classifications compare and store labels by their translated texts, so the
// texts are registered once at start-up, in the start-up language, before
// any study is created or opened; changing the language later does not
// register them again.
#include <string>

// The translation (text domain "TypeLabels") of "%N", "%V", "%F", "%S" or
// "%U" for the basic types 0 to 4; "" for any other value.
std::string getBeatTypeLabel(int type);

// Registers the five basic labels with TBeatClassification::setBasicTypeLabel
// (types 0 to 4 in order) and sets TBeatClassification::rrSubtypeLabels to the
// translations (domain "default") of "RR indeterminado", "RR prematuro",
// "RR compensatorio" and "RR normal". The main window calls it once, after
// choosing the language; a second call throws, as a label cannot be
// registered twice.
void registerBeatTypeLabels();
