/*
 * Lets one guard at a time own the counter, remembered in held_ for its destructor.
 */
#include "ui/preview/PixelReadGuard.h"

namespace pigmora {

int PixelReadGuard::counter_ = 0;

PixelReadGuard::PixelReadGuard() {
    if (counter_ == 0) {
        counter_ = 1;
        held_ = true;
    }
}

PixelReadGuard::~PixelReadGuard() {
    if (held_)
        counter_ = 0;
}

}  // namespace pigmora
