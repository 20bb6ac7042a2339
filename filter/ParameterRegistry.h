// The process-wide catalogue of parameters: for each key its value type, default and display
// name, the inclusive range of an int parameter that a control edits, and its exclusion codes
// (media it does not apply to, and 'DNSe' for parameters that are never saved). Filled by every
// filter creation with the same records; never emptied. Written and read on the GUI thread only;
// render tasks use their own copies of the map.
#pragma once

#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>

#include "filter/ParameterMap.h"

namespace pigmora {

struct ParameterInfo {
    int type = 0;
    QVariant defaultValue;
    QString displayName;
    // The values its control offers; none for codes, seeds and texts.
    bool ranged = false;
    int minimum = 0;
    int maximum = 0;
};

class ParameterRegistry {
public:
    static ParameterRegistry& Instance();

    // Inserts the record, or replaces it when the key is registered already.
    void Add(ParameterKey key, int type, const QVariant& defaultValue, const QString& displayName);
    // The range of a registered int parameter; ignored for other keys.
    void SetRange(ParameterKey key, int minimum, int maximum);
    void SetStyleList(ParameterKey key, const QList<int>& codes);
    void AddStyle(ParameterKey key, int code);

    // 0 for a key that is not registered; a lookup never adds a record.
    int GetType(ParameterKey key) const;
    QString GetDisplayName(ParameterKey key) const;
    QVariant GetDefault(ParameterKey key) const;
    // False when the key has no range.
    bool GetRange(ParameterKey key, int& minimum, int& maximum) const;

    // Values from outside (setting files, presets, the plug-in's parameters) are held here,
    // once, where they enter a map: a number of an int parameter is truncated and clamped to
    // its range (or to the int's range), a NaN or infinity becomes the default.
    QVariant HeldInt(ParameterKey key, double value) const;
    // Every int parameter of the map, given as an int, a double or a text, held as above; a
    // text that is no number becomes the default. Other keys stay as they are.
    void HoldToRanges(ParameterMap& map) const;
    bool IsRegistered(ParameterKey key) const { return records_.contains(key); }
    QList<int> StyleCodes(ParameterKey key) const;
    // True when the key's codes hold 'DNSe'.
    bool IsDebugParameter(ParameterKey key) const;
    // False when the key's codes hold the style code or 'DNSe'.
    bool AppliesToStyle(ParameterKey key, int style) const;

    // In ascending key order.
    const QMap<int, ParameterInfo>& Records() const { return records_; }

private:
    ParameterRegistry() = default;
    QMap<int, ParameterInfo> records_;
    QMap<int, QSet<int>> codes_;
};

// The value converted to the registered type of the key (unregistered keys: unchanged).
// Values travel as texts (layer texts, setting files) and as typed values (controls, the
// registry's defaults): comparisons go through this conversion.
QVariant ToRegisteredType(ParameterKey key, const QVariant& value);

// Whether two values of one parameter are equal, compared as the registered type of the key:
// 30 equals "30" for an int parameter, true equals "true" for a bool one.
bool ParameterValuesEqual(ParameterKey key, const QVariant& a, const QVariant& b);
// Whether two maps hold the same keys with values equal by ParameterValuesEqual.
bool ParameterMapsEqual(const ParameterMap& a, const ParameterMap& b);

// A double truncated towards zero and clamped to the int's range; NaN gives 0. Never a
// conversion the language leaves undefined.
int SaturatedInt(double value);

// The exclusion code of parameters that are never saved.
constexpr ParameterKey kDoNotSaveCode = "DNSe"_key;

}  // namespace pigmora
