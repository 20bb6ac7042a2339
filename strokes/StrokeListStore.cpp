#include "strokes/StrokeListStore.h"

#include <mutex>

namespace pigmora {

namespace {

struct Store {
    std::mutex mutex;
    std::vector<std::vector<StrokeRecord>> kept;
    std::size_t bytes = 0;
};

// Never destroyed: a renderer held by some other static object may still give its lists back
// while the program ends.
Store& TheStore() {
    static Store* const store = new Store;
    return *store;
}

std::size_t BytesOf(const std::vector<StrokeRecord>& list) {
    return list.capacity() * sizeof(StrokeRecord);
}

}  // namespace

void GiveBackStrokeList(std::vector<StrokeRecord>& list) {
    std::vector<StrokeRecord> taken;
    taken.swap(list);
    if (taken.capacity() == 0)
        return;
    taken.clear();
    Store& s = TheStore();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Beyond the limit the storage is freed as before (once the lock is released).
    if (s.bytes + BytesOf(taken) > kStrokeListStoreBytes)
        return;
    s.bytes += BytesOf(taken);
    s.kept.push_back(std::move(taken));
}

std::vector<StrokeRecord> TakeStrokeList(std::size_t count) {
    std::vector<StrokeRecord> list;
    {
        Store& s = TheStore();
        std::lock_guard<std::mutex> lock(s.mutex);
        std::size_t best = s.kept.size();
        // Storage far larger than asked would stay tied up in a small list.
        for (std::size_t i = 0; i < s.kept.size(); ++i)
            if (s.kept[i].capacity() >= count && s.kept[i].capacity() / 2 <= count &&
                (best == s.kept.size() || s.kept[i].capacity() < s.kept[best].capacity()))
                best = i;
        if (best < s.kept.size()) {
            list.swap(s.kept[best]);
            s.kept.erase(s.kept.begin() + std::ptrdiff_t(best));
            s.bytes -= BytesOf(list);
        }
    }
    list.reserve(count);
    return list;
}

}  // namespace pigmora
