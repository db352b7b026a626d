// The reference kernels, read straight off the block tables, and the portable fast kernels.
#include "view/ColorKernels.h"

#include <cassert>
#include <cstring>

namespace skarnel {

namespace {

// ---------------------------------------------------------------------------------------------
// Reference: one generic loop over a block table. A destination cell lists the source samples it
// is made of (row and column inside the source block); a 24-bit cell is their mean, formed as one
// sum divided once, an 8-bit cell always names a single sample.

struct TSample {
    int Row, Col;
};
struct TCell {
    int Count = 0;
    TSample Samples[4];
};
struct TBlockTable {
    int SrcRows, SrcCols, DstRows, DstCols;
    TCell Cells[4][4];
};

struct TIndexSet {
    int Count;
    int Index[2];
};

// Cell (i, j) takes every sample of rows[i] × cols[j].
template <int Dst>
constexpr TBlockTable ProductTable(int srcRows, int srcCols, const TIndexSet (&rows)[Dst],
                                   const TIndexSet (&cols)[Dst]) {
    TBlockTable t{srcRows, srcCols, Dst, Dst, {}};
    for (int i = 0; i < Dst; ++i)
        for (int j = 0; j < Dst; ++j) {
            TCell& cell = t.Cells[i][j];
            for (int r = 0; r < rows[i].Count; ++r)
                for (int c = 0; c < cols[j].Count; ++c)
                    cell.Samples[cell.Count++] = {rows[i].Index[r], cols[j].Index[c]};
        }
    return t;
}

constexpr TIndexSet Level0Sets[1] = {{2, {0, 1}}};
constexpr TBlockTable Level0Mean = ProductTable(2, 2, Level0Sets, Level0Sets);
constexpr TIndexSet Level0Pick[1] = {{1, {0}}};
constexpr TBlockTable Level0Index = ProductTable(2, 2, Level0Pick, Level0Pick);

// Destination row (column) 0..3 draws on source rows (columns) {0}, {0, 1}, {1, 2}, {2}.
constexpr TIndexSet Level2Sets[4] = {{1, {0}}, {2, {0, 1}}, {2, {1, 2}}, {1, {2}}};
constexpr TBlockTable Level2Mean = ProductTable(3, 3, Level2Sets, Level2Sets);
// The middle source row and column are doubled.
constexpr TIndexSet Level2Picks[4] = {{1, {0}}, {1, {1}}, {1, {1}}, {1, {2}}};
constexpr TBlockTable Level2Index = ProductTable(3, 3, Level2Picks, Level2Picks);

constexpr TIndexSet Level3Sets[3] = {{1, {0}}, {2, {0, 1}}, {1, {1}}};
constexpr TBlockTable Level3Mean = ProductTable(2, 2, Level3Sets, Level3Sets);
// Not a product: the centre takes s11, the bottom row s10 s10 s11.
constexpr TBlockTable Level3Index{2,
                                  2,
                                  3,
                                  3,
                                  {{{1, {{0, 0}}}, {1, {{0, 0}}}, {1, {{0, 1}}}},
                                   {{1, {{0, 0}}}, {1, {{1, 1}}}, {1, {{0, 1}}}},
                                   {{1, {{1, 0}}}, {1, {{1, 0}}}, {1, {{1, 1}}}}}};

template <int N> constexpr TBlockTable ReplicateTable() {
    TIndexSet sets[N] = {};
    for (auto& set : sets)
        set = {1, {0}};
    return ProductTable(1, 1, sets, sets);
}
constexpr TBlockTable ReplicateTables[5] = {
    {}, ReplicateTable<1>(), ReplicateTable<2>(), ReplicateTable<3>(), ReplicateTable<4>()};

// Writes `groups` whole blocks, then the first `partialCols` destination columns of one more block,
// whose samples must lie in source column 0 of that block.
void ReferenceBlocks(const TBlockTable& t, int bpp, const TConstRowPtr* s, const TRowPtr* d, int groups,
                     int partialCols = 0) {
    for (int g = 0; g <= groups; ++g) {
        const int cols = g < groups ? t.DstCols : partialCols;
        for (int i = 0; i < t.DstRows; ++i)
            for (int j = 0; j < cols; ++j) {
                const TCell& cell = t.Cells[i][j];
                for (int c = 0; c < bpp; ++c) {
                    unsigned sum = 0;
                    for (int k = 0; k < cell.Count; ++k) {
                        const TSample& sm = cell.Samples[k];
                        assert(g < groups || sm.Col == 0);
                        sum += s[sm.Row][(g * t.SrcCols + sm.Col) * bpp + c];
                    }
                    d[i][(g * t.DstCols + j) * bpp + c] = static_cast<std::uint8_t>(sum / cell.Count);
                }
            }
    }
}

void RefHalve24(TConstRowPtr s0, TConstRowPtr s1, TRowPtr d, int width) {
    const TConstRowPtr s[2] = {s0, s1};
    ReferenceBlocks(Level0Mean, 3, s, &d, width / 2);
}
void RefHalve8(TConstRowPtr s0, TConstRowPtr s1, TRowPtr d, int width) {
    const TConstRowPtr s[2] = {s0, s1};
    ReferenceBlocks(Level0Index, 1, s, &d, width / 2);
}
void RefThreeToFour24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    ReferenceBlocks(Level2Mean, 3, s, d, width / 3);
}
void RefThreeToFour8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    ReferenceBlocks(Level2Index, 1, s, d, width / 3);
}
void RefTwoToThree24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    ReferenceBlocks(Level3Mean, 3, s, d, width / 2, width % 2);
}
void RefTwoToThree8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    ReferenceBlocks(Level3Index, 1, s, d, width / 2, width % 2);
}
void RefReplicate24(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    assert(n >= 1 && n <= 4);
    ReferenceBlocks(ReplicateTables[n], 3, &s, d, width);
}
void RefReplicate8(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    assert(n >= 1 && n <= 4);
    ReferenceBlocks(ReplicateTables[n], 1, &s, d, width);
}

// ---------------------------------------------------------------------------------------------
// Portable: the same blocks written out channel by channel, so that the compiler sees fixed
// strides. The means of a 24-bit block share their vertical sums; a four-sample mean is still one
// sum shifted once.

using u8 = std::uint8_t;

void PortableHalve24(TConstRowPtr a, TConstRowPtr b, TRowPtr d, int width) {
    const int n = width / 2;
    for (int x = 0; x < n; ++x)
        for (int c = 0; c < 3; ++c)
            d[3 * x + c] =
                static_cast<u8>((a[6 * x + c] + a[6 * x + 3 + c] + b[6 * x + c] + b[6 * x + 3 + c]) >> 2);
}

void PortableHalve8(TConstRowPtr a, TConstRowPtr, TRowPtr d, int width) {
    const int n = width / 2;
    for (int x = 0; x < n; ++x)
        d[x] = a[2 * x];
}

// One destination row of a 3 → 4 block from the (vertical sums of the) three source samples v0..v2,
// each already `k` bits above a plain sample.
inline void ThreeToFourRow(u8* o, unsigned v0, unsigned v1, unsigned v2, int k) {
    o[0] = static_cast<u8>(v0 >> k);
    o[3] = static_cast<u8>((v0 + v1) >> (k + 1));
    o[6] = static_cast<u8>((v1 + v2) >> (k + 1));
    o[9] = static_cast<u8>(v2 >> k);
}

void PortableThreeToFour24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int groups = width / 3;
    for (int g = 0; g < groups; ++g) {
        const u8* a = s[0] + 9 * g;
        const u8* b = s[1] + 9 * g;
        const u8* e = s[2] + 9 * g;
        for (int c = 0; c < 3; ++c) {
            const unsigned a0 = a[c], a1 = a[3 + c], a2 = a[6 + c];
            const unsigned b0 = b[c], b1 = b[3 + c], b2 = b[6 + c];
            const unsigned e0 = e[c], e1 = e[3 + c], e2 = e[6 + c];
            ThreeToFourRow(d[0] + 12 * g + c, a0, a1, a2, 0);
            ThreeToFourRow(d[1] + 12 * g + c, a0 + b0, a1 + b1, a2 + b2, 1);
            ThreeToFourRow(d[2] + 12 * g + c, b0 + e0, b1 + e1, b2 + e2, 1);
            ThreeToFourRow(d[3] + 12 * g + c, e0, e1, e2, 0);
        }
    }
}

void PortableThreeToFour8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int groups = width / 3;
    for (int r = 0; r < 4; ++r) {
        // Destination rows 1 and 2 both take source row 1.
        const u8* src = s[r == 0 ? 0 : r == 3 ? 2 : 1];
        u8* o = d[r];
        for (int g = 0; g < groups; ++g) {
            o[4 * g] = src[3 * g];
            o[4 * g + 1] = src[3 * g + 1];
            o[4 * g + 2] = src[3 * g + 1];
            o[4 * g + 3] = src[3 * g + 2];
        }
    }
}

void PortableTwoToThree24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int pairs = width / 2;
    const u8* a = s[0];
    const u8* b = s[1];
    u8* o0 = d[0];
    u8* o1 = d[1];
    u8* o2 = d[2];
    for (int g = 0; g < pairs; ++g)
        for (int c = 0; c < 3; ++c) {
            const unsigned a0 = a[6 * g + c], a1 = a[6 * g + 3 + c];
            const unsigned b0 = b[6 * g + c], b1 = b[6 * g + 3 + c];
            o0[9 * g + c] = static_cast<u8>(a0);
            o0[9 * g + 3 + c] = static_cast<u8>((a0 + a1) >> 1);
            o0[9 * g + 6 + c] = static_cast<u8>(a1);
            o1[9 * g + c] = static_cast<u8>((a0 + b0) >> 1);
            o1[9 * g + 3 + c] = static_cast<u8>((a0 + a1 + b0 + b1) >> 2);
            o1[9 * g + 6 + c] = static_cast<u8>((a1 + b1) >> 1);
            o2[9 * g + c] = static_cast<u8>(b0);
            o2[9 * g + 3 + c] = static_cast<u8>((b0 + b1) >> 1);
            o2[9 * g + 6 + c] = static_cast<u8>(b1);
        }
    if (width % 2) // the lone last column, as column 0 of a block
        for (int c = 0; c < 3; ++c) {
            const unsigned a0 = a[6 * pairs + c], b0 = b[6 * pairs + c];
            o0[9 * pairs + c] = static_cast<u8>(a0);
            o1[9 * pairs + c] = static_cast<u8>((a0 + b0) >> 1);
            o2[9 * pairs + c] = static_cast<u8>(b0);
        }
}

void PortableTwoToThree8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int pairs = width / 2;
    const u8* a = s[0];
    const u8* b = s[1];
    u8* o0 = d[0];
    u8* o1 = d[1];
    u8* o2 = d[2];
    for (int g = 0; g < pairs; ++g) {
        const u8 p = a[2 * g], q = a[2 * g + 1], r = b[2 * g], t = b[2 * g + 1];
        o0[3 * g] = p;
        o0[3 * g + 1] = p;
        o0[3 * g + 2] = q;
        o1[3 * g] = p;
        o1[3 * g + 1] = t;
        o1[3 * g + 2] = q;
        o2[3 * g] = r;
        o2[3 * g + 1] = r;
        o2[3 * g + 2] = t;
    }
    if (width % 2) {
        o0[3 * pairs] = a[2 * pairs];
        o1[3 * pairs] = a[2 * pairs];
        o2[3 * pairs] = b[2 * pairs];
    }
}

// Replication builds the first destination row and copies it to the other n − 1.
template <int Bpp, int N> void BuildReplicatedRow(TConstRowPtr s, TRowPtr o, int width) {
    for (int x = 0; x < width; ++x)
        for (int k = 0; k < N; ++k)
            for (int c = 0; c < Bpp; ++c)
                o[Bpp * (N * x + k) + c] = s[Bpp * x + c];
}

void CopyFirstRow(const TRowPtr* d, int n, std::size_t bytes) {
    for (int k = 1; k < n; ++k)
        std::memcpy(d[k], d[0], bytes);
}

template <int Bpp> void PortableReplicate(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    if (width <= 0) return; // the rows of a zero-width bitmap may have no store behind them
    switch (n) {
    case 2:
        BuildReplicatedRow<Bpp, 2>(s, d[0], width);
        break;
    case 3:
        BuildReplicatedRow<Bpp, 3>(s, d[0], width);
        break;
    case 4:
        BuildReplicatedRow<Bpp, 4>(s, d[0], width);
        break;
    default:
        if constexpr (Bpp == 3)
            RefReplicate24(s, d, n, width);
        else
            RefReplicate8(s, d, n, width);
        return;
    }
    CopyFirstRow(d, n, static_cast<std::size_t>(Bpp) * n * width);
}

void PortableReplicate24(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    PortableReplicate<3>(s, d, n, width);
}
void PortableReplicate8(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    PortableReplicate<1>(s, d, n, width);
}

} // namespace

const TResampleKernels& ReferenceKernels() {
    static constexpr TResampleKernels kernels{"reference",      RefHalve24,      RefHalve8,
                                              RefThreeToFour24, RefThreeToFour8, RefTwoToThree24,
                                              RefTwoToThree8,   RefReplicate24,  RefReplicate8};
    return kernels;
}

const TResampleKernels& PortableKernels() {
    static constexpr TResampleKernels kernels{
        "portable",           PortableHalve24,      PortableHalve8,      PortableThreeToFour24,
        PortableThreeToFour8, PortableTwoToThree24, PortableTwoToThree8, PortableReplicate24,
        PortableReplicate8};
    return kernels;
}

const TResampleKernels& FastKernels() {
    static const TResampleKernels* const chosen = [] {
        if (const TResampleKernels* avx2 = Avx2Kernels()) return avx2;
        const TResampleKernels* simd = Ssse3Kernels();
        return simd ? simd : &PortableKernels();
    }();
    return *chosen;
}

} // namespace skarnel
