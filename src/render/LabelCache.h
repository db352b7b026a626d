// The pixels of labels already drawn, kept for later pictures and rectangles within a budget.
#pragma once

#include "render/LabelRaster.h"

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace skarnel {

// Every zoom step and every scroll draws most of the same names again, and shaping and rendering a
// name costs twenty times copying its pixels: the pixels of each name are kept and copied, the
// least recently used given up first once the budget is spent. Safe to use from several threads.
class TLabelCache {
public:
    // Enough for the names of some ten thousand places.
    static constexpr std::size_t DefaultBudget = std::size_t{8} << 20;

    explicit TLabelCache(std::size_t budget = DefaultBudget) : FBudget(budget) {}
    TLabelCache(const TLabelCache&) = delete;
    TLabelCache& operator=(const TLabelCache&) = delete;

    // The one the program's pictures share.
    static TLabelCache& Shared();

    // The label's pixels, or null when they are not kept.
    std::shared_ptr<const TLabelPixels> Find(std::string_view name, bool large);
    // Keeps the label's pixels, giving up the least recently used ones past the budget, and
    // returns them. Pixels larger than the whole budget are returned but not kept.
    std::shared_ptr<const TLabelPixels> Keep(std::string_view name, bool large, TLabelPixels pixels);

    // What the kept labels take, their names and the bookkeeping counted.
    std::size_t Bytes() const;

private:
    struct TEntry {
        std::string Key; // the size as the first byte, then the name
        std::shared_ptr<const TLabelPixels> Pixels;
        std::size_t Bytes;
    };
    struct TKeyHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
    };
    using TOrder = std::list<TEntry>; // most recently used first

    static std::string Key(std::string_view name, bool large);

    std::size_t FBudget;
    mutable std::mutex FLock;
    TOrder FOrder;
    std::unordered_map<std::string_view, TOrder::iterator, TKeyHash> FByKey; // keys viewed in FOrder
    std::size_t FBytes = 0;
};

} // namespace skarnel
