/*
 * Keeps the basic type labels in one static table shared by every classification and, per
 * classification, a list of the labels its classes may take: each basic label, copied at
 * construction, followed by the basic/subtype entries added later. labelClass checks a label
 * against both before setting it on a class; countClasses and countBeats walk the classes and
 * match them by label.
 */
#include "signal/TBeatClassification.h"

#include <cstring>

#include "platform/base/Errors.h"
#include "signal/LabelText.h"

using beatlabels::equalsIgnoreCase;

std::array<std::string, 4> TBeatClassification::rrSubtypeLabels;

namespace {
// Function-local, so that the table exists whenever the first label is read
// or set, whatever the order of static initialisation.
std::array<std::string, TBeatClassification::basicTypeCount>& basicLabels()
{
    static std::array<std::string, TBeatClassification::basicTypeCount> table;
    return table;
}

bool isBasicType(int32_t type)
{
    return type >= 0 && type < TBeatClassification::basicTypeCount;
}
} // namespace

TBeatClassification::TBeatClassification(TSignal* signal, TBeatList* beats)
    : signal(signal), beats(beats)
{
    // Every basic label must be registered before a classification is built, since
    // getBasicTypeLabel throws on an empty slot; labels registered later do not reach this list.
    for (int32_t type = 0; type < basicTypeCount; ++type)
        labels.emplace_back(getBasicTypeLabel(type));
}

TBeatClassification::~TBeatClassification() = default;

void TBeatClassification::setBasicTypeLabel(int32_t type, const char* label)
{
    if (label == nullptr || *label == '\0')
        throw ETextError("TBeatClassification::setBasicTypeLabel : la etiqueta especificada es vacía");
    if (!isBasicType(type))
        throw ETextError("TBeatClassification::setBasicTypeLabel : el código de tipo no es válido");
    // Compared against every type, its own slot included, so giving a type the label it already
    // has throws too.
    for (const std::string& existing : basicLabels())
        if (equalsIgnoreCase(existing, label))
            throw ETextError(
                "TBeatClassification::setBasicTypeLabel : la etiqueta especificada ya fue utilizada");
    basicLabels()[type] = label;
}

const char* TBeatClassification::getBasicTypeLabel(int32_t type)
{
    if (!isBasicType(type))
        return nullptr;
    const std::string& label = basicLabels()[type];
    if (label.empty())
        throw ETextError(
            "TBeatClassification::getBasicTypeLabel : la etiqueta de tipo especificada no fue asignada");
    return label.c_str();
}

int32_t TBeatClassification::countClasses(const char* label)
{
    // A null or empty label counts all classes; otherwise the class's full label, subtype
    // included, must match ignoring case.
    const std::string_view wanted = label ? label : "";
    int32_t count = 0;
    for (TBeatClass* c = firstClass(); c; c = nextClass())
        if (wanted.empty() || equalsIgnoreCase(c->getLabel(), wanted))
            ++count;
    return count;
}

int32_t TBeatClassification::countBeats(const char* label)
{
    const std::string_view wanted = label ? label : "";
    int32_t count = 0;
    for (TBeatClass* c = firstClass(); c; c = nextClass())
        if (wanted.empty() || equalsIgnoreCase(c->getLabel(), wanted))
            count += c->getBeatCount();
    return count;
}

int32_t TBeatClassification::findBasicType(const char* label) const
{
    if (label == nullptr)
        return -1;
    std::string_view basic(label);
    // Only the text before the first slash counts: "V/couplet" looks up "V".
    basic = basic.substr(0, basic.find('/'));
    for (int32_t type = 0; type < basicTypeCount; ++type) {
        const std::string& registered = basicLabels()[type];
        if (!registered.empty() && equalsIgnoreCase(registered, basic))
            return type;
    }
    return -1;
}

void TBeatClassification::labelClass(int32_t id, const char* label)
{
    TBeatClass* c = getClass(id);
    // An unknown class id is ignored silently, before the label is even checked.
    if (c == nullptr)
        return;
    if (label == nullptr || *label == '\0')
        throw ETextError("TBeatClassification::labelClass : la etiqueta no puede ser vacía");
    const int32_t type = findBasicType(label);
    if (type < 0)
        throw ETextError("TBeatClassification::labelClass : etiqueta inválida (tipo inválido)");
    bool known = false;
    for (const std::string& entry : labels)
        if (equalsIgnoreCase(entry, label)) {
            known = true;
            break;
        }
    // A basic label alone is always in the list; a subtype must have been added with
    // addSubtypeLabel.
    if (!known)
        throw ETextError(
            "TBeatClassification::labelClass : etiqueta inválida (subtipo inexistente)");
    const char* slash = std::strchr(label, '/');
    // Passes only the text after the first slash, or null for a bare basic label.
    c->setLabel(type, slash ? slash + 1 : nullptr);
}

void TBeatClassification::addSubtypeLabel(int32_t type, const char* subtype)
{
    if (subtype == nullptr || *subtype == '\0')
        throw ETextError("TBeatClassification::addSubtypeLabel : la etiqueta no puede ser vacía");
    const char* basic = getBasicTypeLabel(type);
    // Reached only for a type out of range; an unregistered type has already thrown inside
    // getBasicTypeLabel.
    if (basic == nullptr)
        throw ETextError("TBeatClassification::addSubtypeLabel : código de tipo inválido");
    const std::string full = std::string(basic) + "/" + subtype;
    // A label already present, in any letter case, is kept as it is and nothing is added.
    for (const std::string& entry : labels)
        if (equalsIgnoreCase(entry, full))
            return;
    labels.push_back(full);
}

const char* TBeatClassification::getSubtypeLabel(int32_t i) const
{
    // Indices run over the whole list, basic labels first, so an i below the basic type count
    // yields a basic label.
    if (i < 0 || i >= getLabelCount())
        return nullptr;
    return labels[i].c_str();
}
