// What the picture writers share: where their bytes go, and where the picture's rows come from, a
// band at a time, so that a picture larger than memory can be written as it is made.
#pragma once

#include "platform/TBitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace skarnel {

// Where encoded bytes go, in order. Write returns false when the bytes could not be stored.
// `lasting` bytes stay where they are, unchanged, until the sink's owner is done with it (the rows
// of the bitmap being written), so a sink may write them from there later instead of copying them.
class TByteSink {
public:
    virtual ~TByteSink() = default;
    virtual bool Write(const std::uint8_t* data, std::size_t size, bool lasting) = 0;
};

// A band of a picture that is made as it is written: `band(top, rows)` gives a bitmap (format and
// palette of the picture) whose rows 0..rows - 1 are the picture's rows top..top + rows - 1. The
// bitmap may be the same one every time: a writer is done with a band's rows before it asks for
// the next.
using TBandSource = std::function<const TBitmap&(int top, int rows)>;

} // namespace skarnel
