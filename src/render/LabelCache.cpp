/*
 * Keeps drawn labels in a list ordered by last use, with a map from key to list entry. Find and
 * Keep move an entry they hit to the front, and Keep drops entries from the back to make room.
 * Pixels are shared, so a caller's stay valid after their entry is dropped.
 */
#include "render/LabelCache.h"

namespace skarnel {

TLabelCache& TLabelCache::Shared() {
    static TLabelCache cache;
    return cache;
}

std::string TLabelCache::Key(std::string_view name, bool large) {
    std::string key;
    key.reserve(name.size() + 1);
    key += large ? 'L' : 'R';
    key += name;
    return key;
}

std::shared_ptr<const TLabelPixels> TLabelCache::Find(std::string_view name, bool large) {
    const std::string key = Key(name, large);
    const std::lock_guard lock(FLock);
    const auto found = FByKey.find(std::string_view(key));
    if (found == FByKey.end()) return nullptr;
    FOrder.splice(FOrder.begin(), FOrder, found->second);
    return found->second->Pixels;
}

std::shared_ptr<const TLabelPixels> TLabelCache::Keep(std::string_view name, bool large,
                                                      TLabelPixels pixels) {
    auto kept = std::make_shared<const TLabelPixels>(std::move(pixels));
    std::string key = Key(name, large);
    // The entry, its key twice (the list's string and the map's node) and the pointers' blocks.
    const std::size_t bytes = kept->Bytes() + 2 * key.size() + sizeof(TEntry) + 64;
    if (bytes > FBudget) return kept;
    const std::lock_guard lock(FLock);
    if (const auto found = FByKey.find(std::string_view(key)); found != FByKey.end()) {
        FOrder.splice(FOrder.begin(), FOrder, found->second); // kept meanwhile by another thread
        return found->second->Pixels;
    }
    while (FBytes + bytes > FBudget && !FOrder.empty()) {
        FBytes -= FOrder.back().Bytes;
        // The map's key views the string inside the list entry, so it must be erased before the
        // entry is destroyed.
        FByKey.erase(std::string_view(FOrder.back().Key));
        FOrder.pop_back();
    }
    FOrder.push_front({std::move(key), kept, bytes});
    // Views the string in its final place in the list, where later splices leave it unmoved.
    FByKey.emplace(std::string_view(FOrder.front().Key), FOrder.begin());
    FBytes += bytes;
    return kept;
}

std::size_t TLabelCache::Bytes() const {
    const std::lock_guard lock(FLock);
    return FBytes;
}

} // namespace skarnel
