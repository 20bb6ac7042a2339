// Preference keys the controls store in the application's settings.
#pragma once

#include <QString>

namespace pigmora {

// Stored under the shared "FilterDialog" group by BrushSliderControl and DisclosureLayout.
QString BrushControlSettingKey(int key);
QString DisclosureControlSettingKey(int number);

}  // namespace pigmora
