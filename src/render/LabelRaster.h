// Labels of place markers: a name shaped in its font and turned into one-bit-deep pixels.
#pragma once

#include "render/MarkerTarget.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace skarnel {

// Font heights in pixels for 8 and 12 points: the window is laid out at 96 dots per inch.
inline constexpr int RegularPixelSize = 11;
inline constexpr int LargePixelSize = 16;

// Where a label may put pixels, relative to its top-left corner: [Left, Right) × [Top, Bottom).
struct TLabelReach {
    int Left, Top, Right, Bottom;
};

// A label's drawn pixels, whole (not cut by any edge), one bit a pixel: bit x % 64 of word
// x / 64 of row y is the pixel (Left + x, Top + y) from the label's top-left corner.
struct TLabelPixels {
    int Left, Top, Width, Height;
    int Words; // a row
    std::vector<std::uint64_t> Bits;

    std::size_t Bytes() const { return Bits.size() * sizeof(std::uint64_t) + sizeof *this; }
};

// Copies a label's pixels with its top-left corner at (left, top) as far as the target allows;
// returns false when some of them lie on the picture but outside the target's clip.
bool CopyLabel(const TMarkerTarget& target, const TLabelPixels& pixels, long long left, long long top);

// How labels are laid out: shaped once and drawn from their glyphs where the text allows it, or
// measured and drawn by the painter's own text path every time (the yardstick the first must equal
// pixel for pixel).
enum class TLabelLayout { ShapedOnce, PainterText };

// The fonts of the two label sizes and a scratch mask: what shaping and rendering labels needs on
// one thread. Not to be shared between threads.
class TLabelRaster {
public:
    explicit TLabelRaster(TLabelLayout layout = TLabelLayout::ShapedOnce);
    ~TLabelRaster();
    TLabelRaster(const TLabelRaster&) = delete;
    TLabelRaster& operator=(const TLabelRaster&) = delete;

    // The GUI thread's raster (labels shaped once), kept for the application's life: finding a
    // label font's glyphs anew costs as much as drawing a few dozen labels. None on other threads.
    static TLabelRaster* Kept();

    // Where the label can put pixels, from shaping it.
    TLabelReach Reach(std::string_view name, bool large);
    // A rectangle that holds Reach, found without shaping names of the common scripts; other
    // names are shaped. For placing a multitude of labels before any is drawn.
    TLabelReach ReachBound(std::string_view name, bool large);

    // The label's pixels, whole; none when it is too large to keep.
    std::optional<TLabelPixels> Whole(std::string_view name, bool large);
    // Draws the label with its top-left corner at (left, top), rendering only the part the target
    // may write; returns false when some of it lies on the picture but outside the target's clip.
    bool DrawCut(const TMarkerTarget& target, long long left, long long top, std::string_view name,
                 bool large);

private:
    struct TState;
    std::unique_ptr<TState> F;
};

} // namespace skarnel
