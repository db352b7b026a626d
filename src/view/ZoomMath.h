// The scroll position that keeps a map point under the viewport's reference point across a zoom.
#pragma once

namespace skarnel {

// trunc(reference ÷ oldFactor × newFactor − referenceOffset): division before multiplication, the
// factors as stored in single precision, the arithmetic in extended precision. The result may lie
// outside the scroll range; the bar clamps it.
inline int ZoomedScrollPosition(int reference, float oldFactor, float newFactor, int referenceOffset) {
    const long double scaled = static_cast<long double>(reference) / oldFactor * newFactor - referenceOffset;
    return static_cast<int>(scaled);
}

} // namespace skarnel
