/*
 * Keeps one record per parameter key, and beside it a set of exclusion codes, in two maps that are
 * filled independently. Incoming numbers pass through HoldToRanges, which reads them as doubles
 * and leaves truncation and clamping to HeldInt. The free functions at the end look up a key's
 * type in the shared instance to convert values, and the comparisons build on that conversion, so
 * their answers depend on which keys have been registered by then.
 */
#include "filter/ParameterRegistry.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace pigmora {

ParameterRegistry& ParameterRegistry::Instance() {
    static ParameterRegistry registry;
    return registry;
}

// Replaces the whole record, which also drops a range set earlier: SetRange has to follow Add,
// every time. The exclusion codes live in the other map and stay.
void ParameterRegistry::Add(ParameterKey key, int type, const QVariant& defaultValue,
                            const QString& displayName) {
    records_.insert(key, ParameterInfo{type, defaultValue, displayName});
}

void ParameterRegistry::SetRange(ParameterKey key, int minimum, int maximum) {
    auto it = records_.find(key);
    if (it == records_.end() || it->type != kParameterInt || minimum > maximum)
        return;
    it->ranged = true;
    it->minimum = minimum;
    it->maximum = maximum;
}

bool ParameterRegistry::GetRange(ParameterKey key, int& minimum, int& maximum) const {
    auto it = records_.constFind(key);
    if (it == records_.cend() || !it->ranged)
        return false;
    minimum = it->minimum;
    maximum = it->maximum;
    return true;
}

// With a range of 0 to 100, 250.7 is truncated to 250 and then held at 100. A key without a record
// gives 0 for a NaN or infinity, as there is no default to fall back on.
QVariant ParameterRegistry::HeldInt(ParameterKey key, double value) const {
    auto it = records_.constFind(key);
    if (!std::isfinite(value))
        return it != records_.cend() ? it->defaultValue : QVariant(0);
    const int whole = SaturatedInt(value);
    if (it == records_.cend() || !it->ranged)
        return whole;
    return std::clamp(whole, it->minimum, it->maximum);
}

void ParameterRegistry::HoldToRanges(ParameterMap& map) const {
    for (auto it = map.begin(); it != map.end(); ++it) {
        const auto record = records_.constFind(it.key());
        if (record == records_.cend() || record->type != kParameterInt)
            continue;
        // Texts are parsed as doubles, so "12.9" is accepted and becomes 12 instead of falling
        // back to the default.
        bool ok = false;
        const double value =
            it->typeId() == QMetaType::QString ? it->toString().toDouble(&ok) : it->toDouble(&ok);
        *it = ok ? HeldInt(it.key(), value) : record->defaultValue;
    }
}

void ParameterRegistry::SetStyleList(ParameterKey key, const QList<int>& codes) {
    // The subscript creates an empty set for a new key. Codes join those already held, so
    // repeating the same list changes nothing.
    QSet<int>& set = codes_[key];
    for (int code : codes)
        set.insert(code);
}

void ParameterRegistry::AddStyle(ParameterKey key, int code) {
    codes_[key].insert(code);
}

int ParameterRegistry::GetType(ParameterKey key) const {
    auto it = records_.constFind(key);
    return it == records_.cend() ? 0 : it->type;
}

QString ParameterRegistry::GetDisplayName(ParameterKey key) const {
    auto it = records_.constFind(key);
    return it == records_.cend() ? QString() : it->displayName;
}

QVariant ParameterRegistry::GetDefault(ParameterKey key) const {
    auto it = records_.constFind(key);
    return it == records_.cend() ? QVariant() : it->defaultValue;
}

QList<int> ParameterRegistry::StyleCodes(ParameterKey key) const {
    auto it = codes_.constFind(key);
    if (it == codes_.cend())
        return {};
    // A QSet has no defined order; sorting gives callers the same list each time.
    QList<int> list(it->cbegin(), it->cend());
    std::sort(list.begin(), list.end());
    return list;
}

bool ParameterRegistry::IsDebugParameter(ParameterKey key) const {
    auto it = codes_.constFind(key);
    return it != codes_.cend() && it->contains(kDoNotSaveCode);
}

bool ParameterRegistry::AppliesToStyle(ParameterKey key, int style) const {
    auto it = codes_.constFind(key);
    // A key without any codes applies to every style.
    return it == codes_.cend() || !(it->contains(style) || it->contains(kDoNotSaveCode));
}

QVariant ToRegisteredType(ParameterKey key, const QVariant& value) {
    switch (ParameterRegistry::Instance().GetType(key)) {
        case kParameterBool:
            // Only the exact text "true" counts as true here; QVariant's own conversion would also
            // take other non-empty texts such as "1".
            if (value.typeId() == QMetaType::QString)
                return value.toString() == "true";
            return value.toBool();
        case kParameterInt: {
            if (value.typeId() == QMetaType::QString) {
                bool ok = false;
                const double d = value.toString().toDouble(&ok);
                // A text that is no number gives 0 here, not the registered default as in
                // HoldToRanges.
                return ok ? QVariant(SaturatedInt(d)) : QVariant(0);
            }
            return value.toInt();
        }
        case kParameterString:
            return value.toString();
        case kParameterLocaleMap:
            return value.toMap();
        default:
            return value;
    }
}

int SaturatedInt(double value) {
    if (std::isnan(value))
        return 0;
    // Both int limits are exact as doubles, so these tests leave only values that the cast can
    // hold: 3e9 stops at INT_MAX, and -2.7 becomes -2.
    if (value <= double(INT_MIN))
        return INT_MIN;
    if (value >= double(INT_MAX))
        return INT_MAX;
    return int(value);
}

bool ParameterValuesEqual(ParameterKey key, const QVariant& a, const QVariant& b) {
    if (ParameterRegistry::Instance().GetType(key) == 0) {
        // Unknown keys: same type and value, or the same text.
        if (a.typeId() == b.typeId())
            return a == b;
        return a.toString() == b.toString();
    }
    return ToRegisteredType(key, a) == ToRegisteredType(key, b);
}

bool ParameterMapsEqual(const ParameterMap& a, const ParameterMap& b) {
    if (a.size() != b.size())
        return false;
    // Both maps iterate in ascending key order, so equal maps meet the same key at each step, and
    // the size check above keeps the second iterator from running past its end.
    for (auto it = a.cbegin(), other = b.cbegin(); it != a.cend(); ++it, ++other) {
        if (it.key() != other.key() || !ParameterValuesEqual(it.key(), it.value(), other.value()))
            return false;
    }
    return true;
}

}  // namespace pigmora
