// Small lookups the filter window's files share: the global filter and its host adapter,
// a parameter read as a bool (absent or not one: false) and the filter's id.
#pragma once

#include <QString>

#include "filter/GeneralFilter.h"
#include "filter/IHostAdapter.h"
#include "filter/ParameterMap.h"

namespace pigmora {

inline GeneralFilter* General() {
    return GeneralFilter::Instance();
}

inline IHostAdapter* Host() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general ? general->hostAdapter : nullptr;
}

inline bool ReadBool(const ParameterMap& map, ParameterKey key) {
    const QVariant value = map.value(key);
    // A text is a bool only when it spells one; any other text would read as true.
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed().toLower();
        return text == QLatin1String("true") || text == QLatin1String("1");
    }
    return value.canConvert<bool>() && value.toBool();
}

// The global filter's id, which names its settings folders and preference group.
inline QString FilterFolder() {
    GeneralFilter* general = GeneralFilter::Instance();
    return general && general->filter ? general->filter->GetFilterID() : QString();
}

}  // namespace pigmora
