/*
 * Maps host status codes onto the program's own few and merges two results by severity, using Rank
 * because the numeric codes are not in that order.
 */
#include "image/KVResult.h"

namespace pigmora {

KVResult KVResult::FromStatus(int status) {
    switch (status) {
        case -1:
        case 0:
        case 1:
        case -108:
            return KVResult(status);
        case -128:
            return KVResult(Cancelled);
        case -12100:
            return KVResult(OutOfMemory);
        default:
            return KVResult(Error);
    }
}

namespace {
int Rank(int code) {
    switch (code) {
        case KVResult::OutOfMemory:
            return 3;
        case KVResult::Success:
            return 0;
        case KVResult::Cancelled:
            return 1;
        default:
            return 2;  // any failure code counts as an error
    }
}
}  // namespace

KVResult ReduceResults(KVResult a, KVResult b) {
    // On equal rank a is kept, so of two different error codes the first survives.
    return Rank(b.Code()) > Rank(a.Code()) ? b : a;
}

}  // namespace pigmora
