// What every marker drawing shares: the colour, the pen and the part of a picture that may be
// written.
#pragma once

#include "platform/TBitmap.h"

#include <cstdint>
#include <vector>

namespace skarnel {

// 0x00BBGGRR: red 255, green 241, blue 155.
inline constexpr std::uint32_t MarkerColor = 10220031;

// Whether markers are drawn on this picture at all: only the two map formats are.
bool MarkerDrawable(const TBitmap& picture);

// Writes the marker colour into pixels of one row, whatever the format: on an 8-bit picture the
// palette index nearest to it.
class TPen {
public:
    explicit TPen(const TBitmap& picture);

    void Plot(std::uint8_t* row, int x) const {
        if (F24Bit) {
            std::uint8_t* p = row + 3 * static_cast<std::ptrdiff_t>(x);
            p[0] = static_cast<std::uint8_t>((MarkerColor >> 16) & 0xFF);
            p[1] = static_cast<std::uint8_t>((MarkerColor >> 8) & 0xFF);
            p[2] = static_cast<std::uint8_t>(MarkerColor & 0xFF);
        } else {
            row[x] = FIndex;
        }
    }

private:
    bool F24Bit;
    std::uint8_t FIndex = 0;
};

// The part of a picture that one drawing may write, and the bitmap it lands in. Markers are placed
// in picture coordinates; the bitmap holds the picture's pixels from (Left, Top) on, the whole
// picture or a rectangle of it. Only pixels on the picture, in the bitmap and within the clip are
// written, so what lands in the bitmap does not depend on how the picture was cut up.
class TMarkerTarget {
public:
    // `bitmap` holds the pixels from (left, top) of a pictureWidth × pictureHeight picture.
    TMarkerTarget(TBitmap& bitmap, long long left, long long top, long long pictureWidth,
                  long long pictureHeight);

    // Keeps the drawing to the picture's [x0, x1) × [y0, y1) as well.
    void KeepInside(long long x0, long long y0, long long x1, long long y1);

    // The part of a width × height area at (x, y) that may be written, and whether all of the
    // part on the picture may (an area off the picture is empty and counts as inside).
    struct TCut {
        long long X0 = 0, X1 = 0, Y0 = 0, Y1 = 0;
        bool Inside = true;
        bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
    };
    TCut Cut(long long x, long long y, long long width, long long height) const;

    // Picture row y, which must lie within the clip.
    std::uint8_t* Row(long long y) const { return FBitmap.ScanLine(static_cast<int>(y - FTop)); }
    // Marks picture pixel x of a row from Row.
    void Plot(std::uint8_t* row, long long x) const { FPen.Plot(row, static_cast<int>(x - FLeft)); }

private:
    TBitmap& FBitmap;
    TPen FPen;
    long long FLeft, FTop;
    long long FPictureWidth, FPictureHeight;
    long long FX0, FY0, FX1, FY1; // the clip
};

} // namespace skarnel
