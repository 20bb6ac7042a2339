// The union of several ascending lists of indices below a known count, read back ascending and
// once each: marking the indices in a bit set and reading it back in order costs far less than
// sorting the union, and a list index asked for a tile gathers many such lists.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace pigmora {

class AscendingUnion {
public:
    explicit AscendingUnion(std::size_t count) : marked_((count + 63) / 64, 0) {}

    void Add(const std::int32_t* first, const std::int32_t* last) {
        for (; first != last; ++first) {
            const std::size_t i = std::size_t(*first);
            marked_[i / 64] |= std::uint64_t(1) << (i % 64);
            lowest_ = std::min(lowest_, i / 64);
            highest_ = std::max(highest_, i / 64);
        }
    }

    // Appends the marked indices to out, ascending.
    void AppendTo(std::vector<int>& out) const {
        for (std::size_t w = lowest_; w <= highest_ && w < marked_.size(); ++w)
            for (std::uint64_t bits = marked_[w]; bits != 0; bits &= bits - 1)
                out.push_back(int(w * 64 + std::size_t(std::countr_zero(bits))));
    }

private:
    std::vector<std::uint64_t> marked_;
    std::size_t lowest_ = SIZE_MAX;
    std::size_t highest_ = 0;
};

}  // namespace pigmora
