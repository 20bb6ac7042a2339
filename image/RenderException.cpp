/*
 * Translates exceptions into result codes and back, so that a failure can pass through code that
 * returns codes.
 */
#include "image/RenderException.h"

namespace pigmora {

RenderException::~RenderException() = default;

const char* BadAllocation::what() const noexcept {
    return "bad allocation";
}

KVResult ResultFromCurrentException() {
    try {
        // Rethrows the exception being handled to sort it by type; with none in flight,
        // std::terminate is called.
        throw;
    } catch (const RenderAbortException&) {
        return KVResult::Cancelled;
    } catch (const std::bad_alloc&) {
        return KVResult::OutOfMemory;
    } catch (...) {
        return KVResult::Error;
    }
}

void ThrowOnResult(KVResult result) {
    switch (result.Code()) {
        case KVResult::Success:
            return;
        case KVResult::Cancelled:
            throw RenderAbortException();
        case KVResult::OutOfMemory:
            throw BadAllocation();
        default:
            throw RenderException();
    }
}

}  // namespace pigmora
