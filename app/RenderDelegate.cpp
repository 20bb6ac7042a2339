/*
 * Defines the interface's destructor out of line, giving its vtable one home.
 */
#include "app/RenderDelegate.h"

namespace pigmora {

RenderDelegate::~RenderDelegate() = default;

}  // namespace pigmora
