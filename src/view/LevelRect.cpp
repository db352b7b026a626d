// A rectangle of a level's picture built on its own: the level's blocks that the rectangle meets,
// mapped back to the source rows and columns they are made of.
#include "platform/TBitmap.h"
#include "view/Color.h"
#include "view/ColorKernels.h"
#include "view/RowGroups.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace skarnel {

namespace {

// How a level's kernel tiles its picture (the tests' whole-picture walk in tests/support keeps the
// same bounds independently): `Groups` row groups of `DstRows` rows, and the blocks of a row group over the
// first `SourceWidth` source columns. A level-3 map of odd width ends in a lone block, one source column to
// one destination column.
struct TLevelBlocks {
    int SrcRows = 1, SrcCols = 1, DstRows = 1, DstCols = 1;
    int Groups = 0;
    int SourceWidth = 0;
    bool Lone = false;

    int Blocks() const { return SourceWidth / SrcCols + (Lone ? 1 : 0); }
    bool IsLone(int block) const { return Lone && block == SourceWidth / SrcCols; }
    int DstWidth(int block) const { return IsLone(block) ? 1 : DstCols; }
    int SrcWidth(int block) const { return IsLone(block) ? 1 : SrcCols; }
    int CoveredRows() const { return Groups * DstRows; }
    int CoveredCols() const { return Lone ? (Blocks() - 1) * DstCols + 1 : Blocks() * DstCols; }
};

TLevelBlocks BlocksOf(int level, const TBitmap& src, TPictureSize dst) {
    TLevelBlocks b;
    switch (level) {
    case 0:
        b = {.SrcRows = 2,
             .SrcCols = 2,
             .DstRows = 1,
             .DstCols = 1,
             .Groups = std::min(src.Height() / 2, dst.Height),
             .SourceWidth = static_cast<int>(std::min<long long>(src.Width(), 2LL * dst.Width))};
        b.SourceWidth -= b.SourceWidth % 2;
        break;
    case 2:
        b = {.SrcRows = 3,
             .SrcCols = 3,
             .DstRows = 4,
             .DstCols = 4,
             .Groups = std::min(src.Height() / 3, dst.Height / 4),
             .SourceWidth = std::min(src.Width(), 3 * (dst.Width / 4))};
        b.SourceWidth -= b.SourceWidth % 3;
        break;
    case 3: {
        int width = src.Width();
        if (3LL * (width / 2) + width % 2 > dst.Width) width = 2 * (dst.Width / 3);
        b = {.SrcRows = 2,
             .SrcCols = 2,
             .DstRows = 3,
             .DstCols = 3,
             .Groups = std::min(src.Height() / 2, dst.Height / 3),
             .SourceWidth = width,
             .Lone = width % 2 != 0};
        break;
    }
    default: {
        const int n = level - 2;
        b = {.SrcRows = 1,
             .SrcCols = 1,
             .DstRows = n,
             .DstCols = n,
             .Groups = std::min(src.Height(), dst.Height / n),
             .SourceWidth = std::min(src.Width(), dst.Width / n)};
        break;
    }
    }
    return b;
}

// One call of the level's kernel on one row group: `s` the group's source rows, `d` its
// destination rows, both starting at the first block to convert, `width` source pixels.
struct TKernelCall {
    const TResampleKernels& Kernels;
    int Level;
    bool Is24;

    void operator()(const TConstRowPtr* s, const TRowPtr* d, int width) const {
        switch (Level) {
        case 0:
            (Is24 ? Kernels.Halve24 : Kernels.Halve8)(s[0], s[1], d[0], width);
            break;
        case 2:
            (Is24 ? Kernels.ThreeToFour24 : Kernels.ThreeToFour8)(s, d, width);
            break;
        case 3:
            (Is24 ? Kernels.TwoToThree24 : Kernels.TwoToThree8)(s, d, width);
            break;
        default:
            (Is24 ? Kernels.Replicate24 : Kernels.Replicate8)(s[0], d, Level - 2, width);
            break;
        }
    }
};

constexpr int MaxBlockRows = 4;
constexpr int MaxBlockBytes = 4 * 3; // four 24-bit columns

// The part of a rectangle that the blocks cover: columns [Left, Right) and rows [Top, Bottom) of
// the level's picture, the rectangle's own top-left corner (Left, Top) going to (X, Y) of the
// target.
struct TCoveredPart {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int X = 0, Y = 0;
};

// Converts the covered part of a rectangle into `target`.
class TCoveredWriter {
public:
    TCoveredWriter(const TLevelBlocks& blocks, const TKernelCall& kernel, const TBitmap& source,
                   TBitmap& target, const TCoveredPart& part)
        : B(blocks), Kernel(kernel), Source(source), Target(target), Bpp(source.BytesPerPixel()),
          Left(part.Left), Top(part.Top), Right(part.Right), Bottom(part.Bottom), X(part.X), Y(part.Y) {
        const int first = Left / B.DstCols, last = (Right - 1) / B.DstCols;
        FullFirst = Full(first) ? first : first + 1;
        FullEnd = Full(last) ? last + 1 : last;
        if (!Full(first)) Partial.push_back(first);
        if (last != first && !Full(last)) Partial.push_back(last);
    }

    // Row groups [first, last) counted from the group holding row Top.
    void Groups(int first, int last) const {
        // Rows of a group outside the rectangle are still written by the kernel: into rows of
        // their own here, one each, since a kernel may copy one destination row to another.
        std::vector<std::uint8_t> junk;
        if (B.DstRows > 1)
            junk.resize(static_cast<std::size_t>(MaxBlockRows) *
                        (static_cast<std::size_t>(Right - Left) * Bpp + 1));
        const std::size_t junkStride = junk.size() / MaxBlockRows;
        std::array<std::array<std::uint8_t, MaxBlockBytes>, MaxBlockRows> scratch{};
        const int group0 = Top / B.DstRows;
        for (int g = group0 + first; g < group0 + last; ++g) {
            TConstRowPtr s[3] = {};
            for (int k = 0; k < B.SrcRows; ++k)
                s[k] = Source.ScanLine(g * B.SrcRows + k);
            TRowPtr d[MaxBlockRows] = {};
            bool inside[MaxBlockRows] = {};
            for (int i = 0; i < B.DstRows; ++i) {
                const int row = g * B.DstRows + i;
                inside[i] = row >= Top && row < Bottom;
                d[i] = inside[i] ? Target.ScanLine(Y + row - Top) + static_cast<std::size_t>(X) * Bpp
                                 : junk.data() + i * junkStride;
            }
            if (FullFirst < FullEnd) {
                int width = (FullEnd - FullFirst) * B.SrcCols;
                if (B.IsLone(FullEnd - 1)) width -= B.SrcCols - 1;
                const std::size_t from = static_cast<std::size_t>(FullFirst) * B.SrcCols * Bpp;
                const std::size_t to = static_cast<std::size_t>(FullFirst * B.DstCols - Left) * Bpp;
                TConstRowPtr sr[3];
                TRowPtr dr[MaxBlockRows];
                for (int k = 0; k < B.SrcRows; ++k)
                    sr[k] = s[k] + from;
                for (int i = 0; i < B.DstRows; ++i)
                    dr[i] = d[i] + to;
                Kernel(sr, dr, width);
            }
            for (const int block : Partial) {
                TConstRowPtr sr[3];
                TRowPtr dr[MaxBlockRows];
                for (int k = 0; k < B.SrcRows; ++k)
                    sr[k] = s[k] + static_cast<std::size_t>(block) * B.SrcCols * Bpp;
                for (int i = 0; i < B.DstRows; ++i)
                    dr[i] = scratch[static_cast<std::size_t>(i)].data();
                Kernel(sr, dr, B.SrcWidth(block));
                const int start = block * B.DstCols;
                const int from = std::max(start, Left), to = std::min(start + B.DstWidth(block), Right);
                for (int i = 0; i < B.DstRows; ++i)
                    if (inside[i])
                        std::memcpy(d[i] + static_cast<std::size_t>(from - Left) * Bpp,
                                    scratch[static_cast<std::size_t>(i)].data() +
                                        static_cast<std::size_t>(from - start) * Bpp,
                                    static_cast<std::size_t>(to - from) * Bpp);
            }
        }
    }

private:
    bool Full(int block) const {
        const int start = block * B.DstCols;
        return start >= Left && start + B.DstWidth(block) <= Right;
    }

    const TLevelBlocks& B;
    const TKernelCall& Kernel;
    const TBitmap& Source;
    TBitmap& Target;
    int Bpp, Left, Top, Right, Bottom, X, Y;
    int FullFirst = 0, FullEnd = 0;
    std::vector<int> Partial;
};

} // namespace

void ResampleRectIntoWith(const TResampleKernels& kernels, const TBitmap& source, int level,
                          TPixelFormat mapFormat, TPictureRect rect, TBitmap& target, int x, int y,
                          const TZoomFactors& factors) {
    if (level < 0 || level >= ZoomLevelCount) throw std::out_of_range("no such zoom level");
    const TPictureSize size = LevelPictureSize(source, level, factors);
    const auto inside = [](long long from, long long extent, long long limit) {
        return from >= 0 && extent >= 0 && from + extent <= limit;
    };
    if (!inside(rect.Left, rect.Width, size.Width) || !inside(rect.Top, rect.Height, size.Height) ||
        !inside(x, rect.Width, target.Width()) || !inside(y, rect.Height, target.Height()) ||
        target.PixelFormat() != source.PixelFormat())
        throw std::out_of_range("rectangle outside the level's picture or the target");
    if (rect.Width == 0 || rect.Height == 0) return;

    const int bpp = source.BytesPerPixel();
    const bool is24 = mapFormat == TPixelFormat::pf24bit;
    const bool is8 = mapFormat == TPixelFormat::pf8bit;
    const bool convert = level != 1 && (is24 || is8) && source.PixelFormat() == mapFormat;
    const TLevelBlocks blocks = convert ? BlocksOf(level, source, size) : TLevelBlocks{};
    const std::size_t bytes =
        static_cast<std::size_t>(rect.Width) * bpp * static_cast<std::size_t>(rect.Height);

    const int coveredRows = blocks.CoveredRows(), coveredCols = blocks.CoveredCols();
    const int cx1 = std::min(rect.Left + rect.Width, coveredCols);
    const int cy0 = rect.Top, cy1 = std::min(rect.Top + rect.Height, coveredRows);
    if (rect.Left < cx1 && cy0 < cy1) {
        const TKernelCall kernel{kernels, level, is24};
        const TCoveredWriter writer(
            blocks, kernel, source, target,
            {.Left = rect.Left, .Top = cy0, .Right = cx1, .Bottom = cy1, .X = x, .Y = y});
        const int groups = (cy1 - 1) / blocks.DstRows - cy0 / blocks.DstRows + 1;
        ForRowGroups(groups, bytes, [&](int first, int last) { writer.Groups(first, last); });
    }

    // What no block covers: the map's own bytes where the map reaches, all bits set beyond.
    const int mapRows = std::min(source.Height(), size.Height);
    const int mapCols = std::min(source.Width(), size.Width);
    const int right = rect.Left + rect.Width;
    ForRowGroups(rect.Height, bytes, [&](int first, int last) {
        for (int r = first; r < last; ++r) {
            const int row = rect.Top + r;
            int from = row < coveredRows ? std::max(rect.Left, coveredCols) : rect.Left;
            if (from >= right) continue;
            std::uint8_t* out = target.ScanLine(y + r) + static_cast<std::size_t>(x) * bpp;
            if (row < mapRows && from < mapCols) {
                const int to = std::min(mapCols, right);
                std::memcpy(out + static_cast<std::size_t>(from - rect.Left) * bpp,
                            source.ScanLine(row) + static_cast<std::size_t>(from) * bpp,
                            static_cast<std::size_t>(to - from) * bpp);
                from = to;
            }
            if (from < right)
                std::memset(out + static_cast<std::size_t>(from - rect.Left) * bpp, 0xFF,
                            static_cast<std::size_t>(right - from) * bpp);
        }
    });
}

void ResampleRectInto(const TBitmap& source, int level, TPixelFormat mapFormat, TPictureRect rect,
                      TBitmap& target, int x, int y, const TZoomFactors& factors) {
    ResampleRectIntoWith(FastKernels(), source, level, mapFormat, rect, target, x, y, factors);
}

void ResampleRect(const TBitmap& source, TBitmap& tile, int level, TPixelFormat mapFormat, TPictureRect rect,
                  const TZoomFactors& factors) {
    tile.Reshape(rect.Width, rect.Height, source.PixelFormat());
    tile.SetPalette(source.Palette());
    ResampleRectInto(source, level, mapFormat, rect, tile, 0, 0, factors);
}

} // namespace skarnel
