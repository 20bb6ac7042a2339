// The exceptions that end a render task: RenderException (a failure), RenderAbortException
// (the user aborted, never a failure) and std::bad_alloc (out of memory). The task boundary
// turns them into KVResult codes 1, -108 and -1 (anything else is an error too).
#pragma once

#include <exception>
#include <new>

#include "image/KVResult.h"

namespace pigmora {

class RenderException : public std::exception {
public:
    RenderException() = default;
    RenderException(const RenderException&) = default;
    ~RenderException() override;
};

class RenderAbortException : public RenderException {
public:
    RenderAbortException() = default;
    RenderAbortException(const RenderAbortException&) = default;
};

// std::bad_alloc whose text is the product's "bad allocation".
class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override;
};

// The result a task reports for the exception in flight; call inside a catch block.
KVResult ResultFromCurrentException();

// 0 returns, 1 throws RenderAbortException, -108 throws BadAllocation, anything else
// throws RenderException.
void ThrowOnResult(KVResult result);

}  // namespace pigmora
