// The setting the user last accepted, kept in the preferences as the filter window keeps it:
// group "FilterDialog", "Last Mode" = the filter's id, and in the sub-group of that id
// "last used" = the whole parameter map as setting XML. A start without a window renders with
// it, or with the factory setting "Factory Default" when none was stored (or the stored text
// cannot be read), or with the filter's defaults when that file is missing too.
// GUI thread; the preferences are the application's QSettings.
#pragma once

#include <QString>

#include "filter/ParameterMap.h"

namespace pigmora {

class Filter;

enum class StartSettingSource { LastUsed, FactoryDefault, FilterDefaults };

struct StartSetting {
    ParameterMap parameters;
    StartSettingSource source = StartSettingSource::FilterDefaults;
    // Why the chosen setting cannot be painted (it names no medium), for the user; empty
    // when it can.
    QString problem;
};

// Stores the map as the last used setting of the global filter; false when it cannot be
// written (no general filter, or the XML cannot be made).
bool StoreLastUsedSetting(const ParameterMap& parameters);
// The stored "last used" text of that filter id (the sub-group's name); empty when none.
QString LastUsedText(const QString& filterId);
// The parameters to render with when no window chooses them, over the filter's defaults.
StartSetting LoadStartSetting(const Filter& filter);

}  // namespace pigmora
