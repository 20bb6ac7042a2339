// Status of a task, a scaling job, a host request or a message: 0 success, 1 cancelled,
// -1 error, -108 out of memory. Travels as a plain signed 32-bit code across messages and
// process boundaries.
#pragma once

namespace pigmora {

class KVResult {
public:
    enum Code : int { Success = 0, Cancelled = 1, Error = -1, OutOfMemory = -108 };

    constexpr KVResult() = default;
    // Stores the code unchanged; only FromStatus normalises.
    constexpr KVResult(int code) : code_(code) {}

    // Normalises a status of the host interface: -1, 0, 1 and -108 stay, the host's
    // user-cancelled -128 becomes 1, -12100 becomes -108, everything else -1.
    static KVResult FromStatus(int status);

    constexpr int Code() const { return code_; }
    constexpr operator int() const { return code_; }
    constexpr bool IsSuccess() const { return code_ == Success; }

private:
    int code_ = Success;
};

// Reduction of several results into one: out of memory beats error, error beats cancelled,
// cancelled beats success.
KVResult ReduceResults(KVResult a, KVResult b);

}  // namespace pigmora
