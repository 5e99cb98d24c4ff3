/*
 * Helpers shared by the review views: applying a database's colour group and beat-type colours to
 * a display, converting between seconds and clock text, reading configuration when there may be no
 * database, building page buttons and subtype menus, and running edits and change checks through
 * the message service's carryOut. The functions keep no state of their own. Some take the database
 * as a parameter, while the configuration readers use the global ErgoDatabase.
 */
#include "review/ViewSupport.h"

#include "displays/TColorCode.h"
#include "platform/base/DiskFull.h"
#include "platform/base/NumberText.h"
#include "platform/qt/DiskFullText.h"
#include "platform/qt/QtText.h"
#include "platform/qt/TMessageService.h"
#include "displays/TDisplayControl.h"
#include "signal/TBeatClassification.h"
#include "study/StudyRecords.h"
#include "signal/TRawFileSignal.h"
#include "study/TErgoDatabase.h"
#include "study/TErgoEvent.h"
#include "study/TErgoStudy.h"

#include <QAction>
#include <QButtonGroup>
#include <QMenu>
#include <QRegularExpression>
#include <QToolButton>

#include <cmath>

namespace reviewviews {

EcgColorData* currentColorGroup(TErgoDatabase* database)
{
    if (!database) return nullptr;
    // The configured name is cut to 31 characters before lookup; if it matches no group, the group
    // named default is used, and null is returned when neither exists.
    const std::string name = database->getConfig("colorGroup/name").substr(0, 31);
    if (EcgColorData* group = database->getColorGroup(name.c_str())) return group;
    return database->getColorGroup("default");
}

// Leading spaces and tabs are skipped, and digits are read until the first other character: "12ab"
// gives 12, while "-5" and an empty text give 0. The value is clamped to 0x7fffffff so it fits an
// int.
int decimalColor(const std::string& text)
{
    long long value = 0;
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 0x7fffffff) break;
    }
    return static_cast<int>(std::min<long long>(value, 0x7fffffff));
}

bool isForeground(const std::string& key)
{
    for (const char* k : {"Signal", "SignalSelect", "WeakSignal", "TimeLabel", "NameLabel"})
        if (sameColorKey(key, k)) return true;
    return false;
}

void applyColorGroup(TDisplayControl& display, TErgoDatabase* database)
{
    const EcgColorData* group = currentColorGroup(database);
    if (!group) return;
    // Only colorBase supplies the background, which is compared against every list's foreground
    // keys.
    const std::string background = group->colorBase.value("Background");
    for (const TNameValueList* list : {&group->colorBase, &group->colorPoint, &group->colorClass}) {
        for (const auto& [name, value] : list->entries()) {
            if (name.empty()) continue;
            // Text and trace drawn in the paper's own colour could not be
            // seen (the built-in group has white labels on white paper):
            // those keep the control's built-in colour.
            if (isForeground(name) && !background.empty() && decimalColor(value) == decimalColor(background)) continue;
            display.setColorCode(name, decimalColor(value));
        }
    }
}

void applyTypeColors(TDisplayControl& display, TErgoDatabase* database)
{
    if (!database) return;
    const auto apply = [&](const char* name) {
        const std::string value = database->getConfig((std::string("colorCode/") + name).c_str());
        if (!value.empty()) display.setColorCode(name, decimalColor(value));
    };
    // The loop ends at the first type with no label.
    for (int type = 0; const char* label = TBeatClassification::getBasicTypeLabel(type); ++type) {
        apply(label);
        // The type's own key, which the display falls back on when the label
        // of the run's language has no colour.
        const char* typeKey = basicTypeColorKey(type);
        // The type key is skipped when it is the same key as the label, so no colour is set twice.
        if (!sameColorKey(label, typeKey)) apply(typeKey);
    }
}

QString clockText(double seconds)
{
    // Whole seconds elapsed, as a clock shows them (2:22.6 reads 00:02:22).
    long long s = seconds > 0 ? numtext::wholePart(seconds + 1e-6) : 0;
    // The time wraps at 24 hours: 90000 s shows as 01:00:00. The small addition keeps a value such
    // as 142.9999999 from reading one second short.
    s %= 24 * 3600;
    return QString::asprintf("%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
}

std::optional<double> parseClock(const QString& text, bool withSeconds, bool blanksAreZero)
{
    QString t = text.trimmed();
    // In this mode the text is not trimmed: blanks and underscores become zeros, so " 9:_5" reads
    // "09:05" and, without seconds, gives 9 × 3600 + 5 × 60 = 32700.
    if (blanksAreZero) {
        t = text;
        t.replace(' ', '0').replace('_', '0');
    }
    static const QRegularExpression full("^(\\d{1,2}):(\\d{1,2}):(\\d{1,2})$");
    static const QRegularExpression shortForm("^(\\d{1,2}):(\\d{1,2})$");
    const QRegularExpressionMatch m = (withSeconds ? full : shortForm).match(t);
    if (!m.hasMatch()) return std::nullopt;
    const int h = m.captured(1).toInt();
    const int n = m.captured(2).toInt();
    const int s = withSeconds ? m.captured(3).toInt() : 0;
    // Out-of-range fields make the whole text invalid rather than being carried over into the next
    // field.
    if (h > 23 || n > 59 || s > 59) return std::nullopt;
    return h * 3600.0 + n * 60.0 + s;
}

bool configFlag(const char* key)
{
    // Without a database every flag reads false.
    return ErgoDatabase && ErgoDatabase->getConfigBool(key);
}

std::string configText(const char* key)
{
    return ErgoDatabase ? ErgoDatabase->getConfig(key) : std::string();
}

QToolButton* pageButton(QWidget* parent, const char* name, QButtonGroup* group)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setFixedHeight(40);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    group->addButton(b);
    return b;
}

void fillSubtypeMenu(QMenu* menu, TBeatClassification* classification, QObject* context,
                     const std::function<void(int)>& chosen)
{
    menu->clear();
    // Each action carries its subtype index as data, and the loop ends at the first index with no
    // label.
    for (int i = 0; const char* label = classification->getSubtypeLabel(i); ++i) {
        QAction* item = menu->addAction(QString::fromUtf8(label));
        item->setData(i);
        // The connection ends when context is destroyed, so chosen is not called after that.
        QObject::connect(item, &QAction::triggered, context, [chosen, i] { chosen(i); });
    }
}

void runBeatEdit(QWidget* owner, const std::function<void()>& edit)
{
    // A write error is reported here and not passed on; other exceptions are left to carryOut.
    messages::carryOut(owner, [&] {
        try {
            edit();
        } catch (const EWriteError& e) {
            messages::error(owner, qtr("No se pudo guardar la edición de latidos: %1. Se volverá a intentar al cerrar "
                                       "el estudio.")
                                       .arg(writeFailureText(e)));
        }
    });
}

bool mayChange(QWidget* owner, const TErgoStudy& study)
{
    // The exception from refuseChange is turned into false by carryOut.
    return messages::carryOut(owner, [&] { study.refuseChange(); });
}

double recordingEnd(const TErgoStudy& study)
{
    return study.signal ? study.signal->getDuration() : 0.0;
}

bool startsAfterRecording(const TErgoStudy& study, const TErgoEvent& event)
{
    // Without a signal no event counts as after the recording.
    return study.signal && event.position >= recordingEnd(study);
}

}  // namespace reviewviews
