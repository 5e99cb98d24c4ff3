#pragma once
// What the recording views of the study window share: the colours they give
// their display controls, the way they write and read elapsed times, and the
// configuration flags they read once when they are built.
#include <QString>

#include <functional>
#include <optional>
#include <string>

class QButtonGroup;
class QMenu;
class QObject;
class QToolButton;
class QWidget;
class TDisplayControl;
class TErgoDatabase;
struct EcgColorData;
class TBeatClassification;
class TErgoStudy;
class TErgoEvent;

namespace reviewviews {

// The colour group named by colorGroup/name; the "default" group when that
// name names no group (a group renamed or removed since), null only when the
// database holds neither.
EcgColorData* currentColorGroup(TErgoDatabase* database);
// Every line of the group's base, point and class lists, in that order, as
// the display's colour codes (lines with an empty name are skipped, and so
// are traces and texts whose colour is the group's background).
void applyColorGroup(TDisplayControl& display, TErgoDatabase* database);
// Keys of what is drawn over the paper: traces and texts.
bool isForeground(const std::string& key);
// The "colorCode/<label>" keys of the basic beat types that hold a value,
// under the label of the run's language and under the type's own key
// (basicTypeColorKey), which the display falls back on.
void applyTypeColors(TDisplayControl& display, TErgoDatabase* database);
// Digits read up to the first other character; text without digits is 0.
int decimalColor(const std::string& text);

// Elapsed seconds as "hh:nn:ss", whole seconds elapsed (hours past 24 wrap,
// as a time of day; negative times read 00:00:00).
QString clockText(double seconds);
// "hh:nn:ss" or "hh:nn" (blanks and underscores count as 0 when `blanksAreZero`)
// to seconds; no value when the text is no time of day below 24 hours.
std::optional<double> parseClock(const QString& text, bool withSeconds, bool blanksAreZero);

// A configuration flag read through the database; false without one.
bool configFlag(const char* key);
std::string configText(const char* key);

// One of the checkable buttons, side by side in one exclusive group, that
// turn a view's pages.
QToolButton* pageButton(QWidget* parent, const char* name, QButtonGroup* group);

// The menu, emptied, then one entry a beat subtype of the classification,
// in its order; choosing one hands its index to `chosen` (while `context`
// lives).
void fillSubtypeMenu(QMenu* menu, TBeatClassification* classification, QObject* context,
                     const std::function<void(int)>& chosen);

// Runs a beat edit of the study. A write the system refused is said at
// once with its cause (want of room among them); the edit stays in the
// window, and the next edit or the closing stores it. A study that may not
// be changed is refused before the edit is made.
void runBeatEdit(QWidget* owner, const std::function<void()>& edit);

// Whether the study may be changed now; if not (a study only looked at, or
// a folder this program no longer writes, its lock lost), the refusal is
// said over owner before anything of the change is made, so nothing of it
// waits in memory for a write that would be refused again.
bool mayChange(QWidget* owner, const TErgoStudy& study);

// Seconds from the study start to the end of the recording as it is on
// disk; a recording cut short (a full disk, a copy cut short) ends before
// the test did. 0 without a recording.
double recordingEnd(const TErgoStudy& study);
// Whether the event starts where the recording has already ended: there is
// no signal to show or print for it.
bool startsAfterRecording(const TErgoStudy& study, const TErgoEvent& event);

}  // namespace reviewviews
