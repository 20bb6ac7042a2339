/*
 * Defines the virtual destructor, so controls can be deleted through base pointers.
 */
#include "ui/controls/ParameterControl.h"

namespace pigmora {

ParameterControl::~ParameterControl() = default;

}  // namespace pigmora
