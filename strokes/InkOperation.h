// The tone base of the pen-and-ink brush operations: a textured operation without a stroke
// colour. It adds nothing to TextureOperation<T>; its concrete class belongs to the medium.
// T = unsigned char (0..255) or unsigned short (0..32768), the target's channel type.
#pragma once

#include "strokes/TextureOperation.h"

namespace pigmora {

template <typename T>
class InkOperation : public TextureOperation<T> {
protected:
    InkOperation() = default;
    InkOperation(const InkOperation&) = default;
    InkOperation& operator=(const InkOperation&) = default;
    ~InkOperation() = default;
};

}  // namespace pigmora
