// The name of the filter's neutral factory setting, which the window loads when nothing else
// applies and on which imported settings of an older version are built.
#pragma once

#include <QString>

namespace pigmora {

// "Factory Default", translated for the user's language.
QString FactoryDefaultSettingName();

}  // namespace pigmora
