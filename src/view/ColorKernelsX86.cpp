// The x86 vector kernels, SSSE3 and AVX2. Each walks a row in chunks of whole column groups and
// gathers the bytes of a chunk with byte shuffles whose masks are worked out at compile time from
// the block layout; the rest of the row goes to the portable kernel. The AVX2 kernels of the
// averaging levels run the same shuffles on two chunks at once, one in each 128-bit lane, and leave
// the rest to the SSSE3 ones, whose helpers they share. Compiled for each instruction set function
// by function and chosen at run time, so the program still runs on a processor without them.
#include "view/ColorKernels.h"

#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
#define SKARNEL_X86_KERNELS 1
#include <immintrin.h>
#else
#define SKARNEL_X86_KERNELS 0
#endif

#include <cstring>

namespace skarnel {

#if SKARNEL_X86_KERNELS

namespace {

#define SKARNEL_SSSE3 __attribute__((target("ssse3")))
#define SKARNEL_AVX2 __attribute__((target("avx2")))

using u8 = std::uint8_t;

// Where one gathered byte comes from: byte `Index` of register `Reg`, or zero when Reg is -1.
struct TFrom {
    int Reg = -1;
    int Index = 0;
};

// A chunk's source bytes sit in two registers: `lo` from the chunk's first byte and `hi` ending at
// its last, `hiOffset` bytes further on. A byte is taken from `lo` where it can be.
constexpr TFrom Window(int byte, int hiOffset) {
    return byte < 16 ? TFrom{0, byte} : TFrom{1, byte - hiOffset};
}

template <int N> SKARNEL_SSSE3 inline void StoreBytes(u8* d, __m128i v) {
    if constexpr (N == 16) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), v);
    } else if constexpr (N == 8) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
    } else if constexpr (N == 12) {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(d), v);
        const int high = _mm_cvtsi128_si32(_mm_srli_si128(v, 8));
        std::memcpy(d + 8, &high, 4);
    } else if constexpr (N == 4) {
        const int low = _mm_cvtsi128_si32(v);
        std::memcpy(d, &low, 4);
    } else {
        alignas(16) u8 bytes[16];
        _mm_store_si128(reinterpret_cast<__m128i*>(bytes), v);
        std::memcpy(d, bytes, N);
    }
}

// Gathers `Layout::Bytes` bytes from `Layout::Regs` registers as `Layout::From` says, sixteen at a
// time: one shuffle per source register and output register, ORed together.
template <class Layout> struct TGather {
    static constexpr int Regs = Layout::Regs;
    static constexpr int Outs = (Layout::Bytes + 15) / 16;
    struct TMasks {
        alignas(16) std::int8_t Mask[Outs][Regs][16];
    };
    static constexpr TMasks Masks = [] {
        TMasks m{};
        for (int j = 0; j < Outs; ++j)
            for (int r = 0; r < Regs; ++r)
                for (int i = 0; i < 16; ++i) {
                    const int k = 16 * j + i;
                    const TFrom from = k < Layout::Bytes ? Layout::From(k) : TFrom{};
                    if (from.Reg >= Regs || from.Index < 0 || from.Index > 15)
                        throw "byte outside the registers";
                    m.Mask[j][r][i] = static_cast<std::int8_t>(from.Reg == r ? from.Index : -128);
                }
        return m;
    }();

    SKARNEL_SSSE3 static __m128i Get(int j, const __m128i* regs) {
        __m128i v =
            _mm_shuffle_epi8(regs[0], _mm_load_si128(reinterpret_cast<const __m128i*>(Masks.Mask[j][0])));
        for (int r = 1; r < Regs; ++r)
            v = _mm_or_si128(v, _mm_shuffle_epi8(regs[r], _mm_load_si128(reinterpret_cast<const __m128i*>(
                                                              Masks.Mask[j][r]))));
        return v;
    }

    SKARNEL_SSSE3 static void Store(u8* d, const __m128i* regs) {
        for (int j = 0; j + 1 < Outs; ++j)
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + 16 * j), Get(j, regs));
        StoreBytes<Layout::Bytes - 16 * (Outs - 1)>(d + 16 * (Outs - 1), Get(Outs - 1, regs));
    }

    // The same gather on two chunks at once, one in each lane (shuffles stay within their lane).
    SKARNEL_AVX2 static __m256i Mask2(int j, int r) {
        return _mm256_broadcastsi128_si256(
            _mm_load_si128(reinterpret_cast<const __m128i*>(Masks.Mask[j][r])));
    }

    SKARNEL_AVX2 static __m256i Get2(int j, const __m256i* regs) {
        __m256i v = _mm256_shuffle_epi8(regs[0], Mask2(j, 0));
        for (int r = 1; r < Regs; ++r)
            v = _mm256_or_si256(v, _mm256_shuffle_epi8(regs[r], Mask2(j, r)));
        return v;
    }

    // Stores the chunk of the low lane at d0 and that of the high lane at d1.
    SKARNEL_AVX2 static void Store2(u8* d0, u8* d1, const __m256i* regs) {
        for (int j = 0; j < Outs; ++j) {
            const __m256i v = Get2(j, regs);
            if (j + 1 < Outs) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d0 + 16 * j), _mm256_castsi256_si128(v));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(d1 + 16 * j), _mm256_extracti128_si256(v, 1));
            } else {
                constexpr int Last = Layout::Bytes - 16 * (Outs - 1);
                StoreBytes<Last>(d0 + 16 * j, _mm256_castsi256_si128(v));
                StoreBytes<Last>(d1 + 16 * j, _mm256_extracti128_si256(v, 1));
            }
        }
    }
};

SKARNEL_SSSE3 inline __m128i Load(const u8* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// (a + b) / 2 rounded down, byte by byte: the rounded-up average less the lost low bit.
SKARNEL_SSSE3 inline __m128i FloorAverage(__m128i a, __m128i b) {
    return _mm_sub_epi8(_mm_avg_epu8(a, b), _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
}

// The twelve sums of two horizontally neighbouring samples that a chunk's means need, as 16-bit
// lanes: lanes 0–7 in `sums[0]`, 8–11 in `sums[1]`. Two sums of one row and two of the next add
// up to a four-sample sum, divided once.
template <class Pairs> SKARNEL_SSSE3 inline void PairSums(__m128i lo, __m128i hi, __m128i* sums) {
    const __m128i window[2] = {lo, hi};
    const __m128i ones = _mm_set1_epi8(1);
    sums[0] = _mm_maddubs_epi16(TGather<Pairs>::Get(0, window), ones);
    sums[1] = _mm_maddubs_epi16(TGather<Pairs>::Get(1, window), ones);
}

template <int Shift> SKARNEL_SSSE3 inline __m128i PackShifted(__m128i s0, __m128i s1) {
    return _mm_packus_epi16(_mm_srli_epi16(s0, Shift), _mm_srli_epi16(s1, Shift));
}

// The input of PairSums: 32 bytes, bytes 2l and 2l + 1 the two samples of sum l.
template <TFrom (*Sample)(int sum, int second)> struct TPairLayout {
    static constexpr int Regs = 2, Bytes = 32;
    static constexpr TFrom From(int k) { return k / 2 < 12 ? Sample(k / 2, k % 2) : TFrom{}; }
};

// --- Level 0, 24-bit: chunks of 4 destination pixels from 8 source pixels (24 bytes) ---------------

// Sum m adds channel m % 3 of the two pixels of pair m / 3; levels 0 and 3 both take pairs.
constexpr TFrom PixelPairSample(int m, int second) {
    return Window(6 * (m / 3) + m % 3 + 3 * second, 8);
}
using TPixelPairs = TPairLayout<PixelPairSample>;

SKARNEL_SSSE3 void Ssse3Halve24(TConstRowPtr a, TConstRowPtr b, TRowPtr d, int width) {
    const int chunks = width / 8;
    for (int c = 0; c < chunks; ++c) {
        __m128i sa[2], sb[2];
        PairSums<TPixelPairs>(Load(a + 24 * c), Load(a + 24 * c + 8), sa);
        PairSums<TPixelPairs>(Load(b + 24 * c), Load(b + 24 * c + 8), sb);
        StoreBytes<12>(d + 12 * c, PackShifted<2>(_mm_add_epi16(sa[0], sb[0]), _mm_add_epi16(sa[1], sb[1])));
    }
    PortableKernels().Halve24(a + 24 * chunks, b + 24 * chunks, d + 12 * chunks, width - 8 * chunks);
}

// --- Level 3, 24-bit: chunks of 4 source pairs (24 bytes) into 3 rows of 12 pixels (36 bytes) ----
// A destination row is [x0, centre, x1] for every pair: x0 and x1 from a row of source layout (a
// source row, or the floor average of two), the centre from the pair sums.

struct TTwoToThreeRow {
    static constexpr int Regs = 3, Bytes = 36;
    static constexpr TFrom From(int k) {
        const int p = k / 9, o = k % 9;
        if (o < 3) return Window(6 * p + o, 8);
        if (o < 6) return {2, 3 * p + o - 3};
        return Window(6 * p + o - 3, 8);
    }
};

SKARNEL_SSSE3 void Ssse3TwoToThree24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int chunks = width / 8;
    for (int c = 0; c < chunks; ++c) {
        const __m128i alo = Load(s[0] + 24 * c), ahi = Load(s[0] + 24 * c + 8);
        const __m128i blo = Load(s[1] + 24 * c), bhi = Load(s[1] + 24 * c + 8);
        __m128i sa[2], sb[2];
        PairSums<TPixelPairs>(alo, ahi, sa);
        PairSums<TPixelPairs>(blo, bhi, sb);
        const __m128i row0[3] = {alo, ahi, PackShifted<1>(sa[0], sa[1])};
        const __m128i row1[3] = {FloorAverage(alo, blo), FloorAverage(ahi, bhi),
                                 PackShifted<2>(_mm_add_epi16(sa[0], sb[0]), _mm_add_epi16(sa[1], sb[1]))};
        const __m128i row2[3] = {blo, bhi, PackShifted<1>(sb[0], sb[1])};
        TGather<TTwoToThreeRow>::Store(d[0] + 36 * c, row0);
        TGather<TTwoToThreeRow>::Store(d[1] + 36 * c, row1);
        TGather<TTwoToThreeRow>::Store(d[2] + 36 * c, row2);
    }
    const TConstRowPtr rest[2] = {s[0] + 24 * chunks, s[1] + 24 * chunks};
    const TRowPtr restD[3] = {d[0] + 36 * chunks, d[1] + 36 * chunks, d[2] + 36 * chunks};
    PortableKernels().TwoToThree24(rest, restD, width - 8 * chunks);
}

// --- Level 2, 24-bit: chunks of 2 groups (6 pixels, 18 bytes) into 4 rows of 8 pixels (24 bytes) -
// A destination row is [x0, middle 1, middle 2, x2] for every group.

// Sum m adds channel m % 3 of source columns 0 and 1 (m % 6 < 3) or 1 and 2 of group m / 6.
constexpr TFrom ThreeToFourSample(int m, int second) {
    return Window(9 * (m / 6) + 3 * ((m % 6) / 3) + m % 3 + 3 * second, 2);
}
using TThreeToFourPairs = TPairLayout<ThreeToFourSample>;

struct TThreeToFourRow {
    static constexpr int Regs = 3, Bytes = 24;
    static constexpr TFrom From(int k) {
        const int g = k / 12, o = k % 12;
        if (o < 3) return Window(9 * g + o, 2);
        if (o < 9) return {2, 6 * g + o - 3};
        return Window(9 * g + o - 3, 2);
    }
};

SKARNEL_SSSE3 void Ssse3ThreeToFour24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int chunks = width / 6;
    for (int c = 0; c < chunks; ++c) {
        const __m128i alo = Load(s[0] + 18 * c), ahi = Load(s[0] + 18 * c + 2);
        const __m128i blo = Load(s[1] + 18 * c), bhi = Load(s[1] + 18 * c + 2);
        const __m128i elo = Load(s[2] + 18 * c), ehi = Load(s[2] + 18 * c + 2);
        __m128i sa[2], sb[2], se[2];
        PairSums<TThreeToFourPairs>(alo, ahi, sa);
        PairSums<TThreeToFourPairs>(blo, bhi, sb);
        PairSums<TThreeToFourPairs>(elo, ehi, se);
        const __m128i row0[3] = {alo, ahi, PackShifted<1>(sa[0], sa[1])};
        const __m128i row1[3] = {FloorAverage(alo, blo), FloorAverage(ahi, bhi),
                                 PackShifted<2>(_mm_add_epi16(sa[0], sb[0]), _mm_add_epi16(sa[1], sb[1]))};
        const __m128i row2[3] = {FloorAverage(blo, elo), FloorAverage(bhi, ehi),
                                 PackShifted<2>(_mm_add_epi16(sb[0], se[0]), _mm_add_epi16(sb[1], se[1]))};
        const __m128i row3[3] = {elo, ehi, PackShifted<1>(se[0], se[1])};
        TGather<TThreeToFourRow>::Store(d[0] + 24 * c, row0);
        TGather<TThreeToFourRow>::Store(d[1] + 24 * c, row1);
        TGather<TThreeToFourRow>::Store(d[2] + 24 * c, row2);
        TGather<TThreeToFourRow>::Store(d[3] + 24 * c, row3);
    }
    const TConstRowPtr rest[3] = {s[0] + 18 * chunks, s[1] + 18 * chunks, s[2] + 18 * chunks};
    const TRowPtr restD[4] = {d[0] + 24 * chunks, d[1] + 24 * chunks, d[2] + 24 * chunks, d[3] + 24 * chunks};
    PortableKernels().ThreeToFour24(rest, restD, width - 6 * chunks);
}

// --- Level 2, 8-bit: chunks of 4 groups (12 indices, read as 16) into 4 rows of 16 -----------------

struct TThreeToFourIndexRow {
    static constexpr int Regs = 1, Bytes = 16;
    static constexpr TFrom From(int k) { return {0, 3 * (k / 4) + (k % 4 + 1) / 2}; } // 0, 1, 1, 2
};

SKARNEL_SSSE3 void Ssse3ThreeToFour8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int chunks = width >= 16 ? (width - 16) / 12 + 1 : 0; // the 16-byte read stays in the row
    for (int c = 0; c < chunks; ++c) {
        const __m128i a = Load(s[0] + 12 * c), b = Load(s[1] + 12 * c), e = Load(s[2] + 12 * c);
        const __m128i mid = TGather<TThreeToFourIndexRow>::Get(0, &b);
        TGather<TThreeToFourIndexRow>::Store(d[0] + 16 * c, &a);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d[1] + 16 * c), mid);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d[2] + 16 * c), mid);
        TGather<TThreeToFourIndexRow>::Store(d[3] + 16 * c, &e);
    }
    const TConstRowPtr rest[3] = {s[0] + 12 * chunks, s[1] + 12 * chunks, s[2] + 12 * chunks};
    const TRowPtr restD[4] = {d[0] + 16 * chunks, d[1] + 16 * chunks, d[2] + 16 * chunks, d[3] + 16 * chunks};
    PortableKernels().ThreeToFour8(rest, restD, width - 12 * chunks);
}

// --- Level 3, 8-bit: chunks of 8 pairs (16 indices) into 3 rows of 24 ------------------------------

struct TTwoToThreeOuterRow { // p p q of the top row, r r t of the bottom one
    static constexpr int Regs = 1, Bytes = 24;
    static constexpr TFrom From(int k) { return {0, 2 * (k / 3) + k % 3 / 2}; }
};
struct TTwoToThreeMiddleRow { // p t q
    static constexpr int Regs = 2, Bytes = 24;
    static constexpr TFrom From(int k) { return {k % 3 == 1 ? 1 : 0, 2 * (k / 3) + (k % 3 == 0 ? 0 : 1)}; }
};

SKARNEL_SSSE3 void Ssse3TwoToThree8(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int chunks = width / 16;
    for (int c = 0; c < chunks; ++c) {
        const __m128i ab[2] = {Load(s[0] + 16 * c), Load(s[1] + 16 * c)};
        TGather<TTwoToThreeOuterRow>::Store(d[0] + 24 * c, &ab[0]);
        TGather<TTwoToThreeMiddleRow>::Store(d[1] + 24 * c, ab);
        TGather<TTwoToThreeOuterRow>::Store(d[2] + 24 * c, &ab[1]);
    }
    const TConstRowPtr rest[2] = {s[0] + 16 * chunks, s[1] + 16 * chunks};
    const TRowPtr restD[3] = {d[0] + 24 * chunks, d[1] + 24 * chunks, d[2] + 24 * chunks};
    PortableKernels().TwoToThree8(rest, restD, width - 16 * chunks);
}

// --- Levels 4 to 6: the first destination row built in chunks, then copied ------------------------

template <int N> struct TReplicatedPixels { // 8 pixels (24 bytes) into 8N
    static constexpr int Regs = 2, Bytes = 24 * N;
    static constexpr TFrom From(int k) { return Window(3 * (k / (3 * N)) + k % 3, 8); }
};
template <int N> struct TReplicatedIndices { // 16 indices into 16N
    static constexpr int Regs = 1, Bytes = 16 * N;
    static constexpr TFrom From(int k) { return {0, k / N}; }
};

// Builds the chunked part of the first row, lets the portable kernel do the rest of the row group
// (it copies only its own part), and copies the chunked part to the other rows.
template <int N> SKARNEL_SSSE3 void Replicate24N(TConstRowPtr s, const TRowPtr* d, int width) {
    const int chunks = width / 8;
    for (int c = 0; c < chunks; ++c) {
        const __m128i window[2] = {Load(s + 24 * c), Load(s + 24 * c + 8)};
        TGather<TReplicatedPixels<N>>::Store(d[0] + 24 * N * c, window);
    }
    TRowPtr rest[N];
    for (int k = 0; k < N; ++k)
        rest[k] = d[k] + 24 * N * chunks;
    PortableKernels().Replicate24(s + 24 * chunks, rest, N, width - 8 * chunks);
    if (chunks > 0)
        for (int k = 1; k < N; ++k)
            std::memcpy(d[k], d[0], static_cast<std::size_t>(24) * N * chunks);
}

template <int N> SKARNEL_SSSE3 void Replicate8N(TConstRowPtr s, const TRowPtr* d, int width) {
    const int chunks = width / 16;
    for (int c = 0; c < chunks; ++c) {
        const __m128i v = Load(s + 16 * c);
        TGather<TReplicatedIndices<N>>::Store(d[0] + 16 * N * c, &v);
    }
    TRowPtr rest[N];
    for (int k = 0; k < N; ++k)
        rest[k] = d[k] + 16 * N * chunks;
    PortableKernels().Replicate8(s + 16 * chunks, rest, N, width - 16 * chunks);
    if (chunks > 0)
        for (int k = 1; k < N; ++k)
            std::memcpy(d[k], d[0], static_cast<std::size_t>(16) * N * chunks);
}

SKARNEL_SSSE3 void Ssse3Replicate24(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    switch (n) {
    case 2:
        Replicate24N<2>(s, d, width);
        break;
    case 3:
        Replicate24N<3>(s, d, width);
        break;
    case 4:
        Replicate24N<4>(s, d, width);
        break;
    default:
        PortableKernels().Replicate24(s, d, n, width);
        break;
    }
}

// The compiler vectorises doubling and quadrupling by itself, but at two to three times a memset of
// the picture; the shuffles are within reach of the memset.
SKARNEL_SSSE3 void Ssse3Replicate8(TConstRowPtr s, const TRowPtr* d, int n, int width) {
    switch (n) {
    case 2:
        Replicate8N<2>(s, d, width);
        break;
    case 3:
        Replicate8N<3>(s, d, width);
        break;
    case 4:
        Replicate8N<4>(s, d, width);
        break;
    default:
        PortableKernels().Replicate8(s, d, n, width);
        break;
    }
}

// --- AVX2: two chunks a step, lane by lane -----------------------------------------------------------

// Chunk c in the low lane, chunk c + 1 (`step` bytes further on) in the high one.
SKARNEL_AVX2 inline __m256i Load2(const u8* p, int step) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + step),
                               reinterpret_cast<const __m128i*>(p));
}

SKARNEL_AVX2 inline __m256i FloorAverage2(__m256i a, __m256i b) {
    return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                           _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
}

template <class Pairs> SKARNEL_AVX2 inline void PairSums2(__m256i lo, __m256i hi, __m256i* sums) {
    const __m256i window[2] = {lo, hi};
    const __m256i ones = _mm256_set1_epi8(1);
    sums[0] = _mm256_maddubs_epi16(TGather<Pairs>::Get2(0, window), ones);
    sums[1] = _mm256_maddubs_epi16(TGather<Pairs>::Get2(1, window), ones);
}

template <int Shift> SKARNEL_AVX2 inline __m256i PackShifted2(__m256i s0, __m256i s1) {
    return _mm256_packus_epi16(_mm256_srli_epi16(s0, Shift), _mm256_srli_epi16(s1, Shift));
}

SKARNEL_AVX2 void Avx2Halve24(TConstRowPtr a, TConstRowPtr b, TRowPtr d, int width) {
    const int pairs = width / 16;
    for (int c = 0; c < pairs; ++c) {
        const u8* pa = a + 48 * c;
        const u8* pb = b + 48 * c;
        __m256i sa[2], sb[2];
        PairSums2<TPixelPairs>(Load2(pa, 24), Load2(pa + 8, 24), sa);
        PairSums2<TPixelPairs>(Load2(pb, 24), Load2(pb + 8, 24), sb);
        const __m256i v = PackShifted2<2>(_mm256_add_epi16(sa[0], sb[0]), _mm256_add_epi16(sa[1], sb[1]));
        StoreBytes<12>(d + 24 * c, _mm256_castsi256_si128(v));
        StoreBytes<12>(d + 24 * c + 12, _mm256_extracti128_si256(v, 1));
    }
    Ssse3Halve24(a + 48 * pairs, b + 48 * pairs, d + 24 * pairs, width - 16 * pairs);
}

SKARNEL_AVX2 void Avx2TwoToThree24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int pairs = width / 16;
    for (int c = 0; c < pairs; ++c) {
        const __m256i alo = Load2(s[0] + 48 * c, 24), ahi = Load2(s[0] + 48 * c + 8, 24);
        const __m256i blo = Load2(s[1] + 48 * c, 24), bhi = Load2(s[1] + 48 * c + 8, 24);
        __m256i sa[2], sb[2];
        PairSums2<TPixelPairs>(alo, ahi, sa);
        PairSums2<TPixelPairs>(blo, bhi, sb);
        const __m256i row0[3] = {alo, ahi, PackShifted2<1>(sa[0], sa[1])};
        const __m256i row1[3] = {
            FloorAverage2(alo, blo), FloorAverage2(ahi, bhi),
            PackShifted2<2>(_mm256_add_epi16(sa[0], sb[0]), _mm256_add_epi16(sa[1], sb[1]))};
        const __m256i row2[3] = {blo, bhi, PackShifted2<1>(sb[0], sb[1])};
        TGather<TTwoToThreeRow>::Store2(d[0] + 72 * c, d[0] + 72 * c + 36, row0);
        TGather<TTwoToThreeRow>::Store2(d[1] + 72 * c, d[1] + 72 * c + 36, row1);
        TGather<TTwoToThreeRow>::Store2(d[2] + 72 * c, d[2] + 72 * c + 36, row2);
    }
    const TConstRowPtr rest[2] = {s[0] + 48 * pairs, s[1] + 48 * pairs};
    const TRowPtr restD[3] = {d[0] + 72 * pairs, d[1] + 72 * pairs, d[2] + 72 * pairs};
    Ssse3TwoToThree24(rest, restD, width - 16 * pairs);
}

SKARNEL_AVX2 void Avx2ThreeToFour24(const TConstRowPtr* s, const TRowPtr* d, int width) {
    const int pairs = width / 12;
    for (int c = 0; c < pairs; ++c) {
        const __m256i alo = Load2(s[0] + 36 * c, 18), ahi = Load2(s[0] + 36 * c + 2, 18);
        const __m256i blo = Load2(s[1] + 36 * c, 18), bhi = Load2(s[1] + 36 * c + 2, 18);
        const __m256i elo = Load2(s[2] + 36 * c, 18), ehi = Load2(s[2] + 36 * c + 2, 18);
        __m256i sa[2], sb[2], se[2];
        PairSums2<TThreeToFourPairs>(alo, ahi, sa);
        PairSums2<TThreeToFourPairs>(blo, bhi, sb);
        PairSums2<TThreeToFourPairs>(elo, ehi, se);
        const __m256i row0[3] = {alo, ahi, PackShifted2<1>(sa[0], sa[1])};
        const __m256i row1[3] = {
            FloorAverage2(alo, blo), FloorAverage2(ahi, bhi),
            PackShifted2<2>(_mm256_add_epi16(sa[0], sb[0]), _mm256_add_epi16(sa[1], sb[1]))};
        const __m256i row2[3] = {
            FloorAverage2(blo, elo), FloorAverage2(bhi, ehi),
            PackShifted2<2>(_mm256_add_epi16(sb[0], se[0]), _mm256_add_epi16(sb[1], se[1]))};
        const __m256i row3[3] = {elo, ehi, PackShifted2<1>(se[0], se[1])};
        TGather<TThreeToFourRow>::Store2(d[0] + 48 * c, d[0] + 48 * c + 24, row0);
        TGather<TThreeToFourRow>::Store2(d[1] + 48 * c, d[1] + 48 * c + 24, row1);
        TGather<TThreeToFourRow>::Store2(d[2] + 48 * c, d[2] + 48 * c + 24, row2);
        TGather<TThreeToFourRow>::Store2(d[3] + 48 * c, d[3] + 48 * c + 24, row3);
    }
    const TConstRowPtr rest[3] = {s[0] + 36 * pairs, s[1] + 36 * pairs, s[2] + 36 * pairs};
    const TRowPtr restD[4] = {d[0] + 48 * pairs, d[1] + 48 * pairs, d[2] + 48 * pairs, d[3] + 48 * pairs};
    Ssse3ThreeToFour24(rest, restD, width - 12 * pairs);
}

} // namespace

const TResampleKernels* Avx2Kernels() {
    static const TResampleKernels kernels{
        "avx2",           Avx2Halve24,      PortableKernels().Halve8, Avx2ThreeToFour24, Ssse3ThreeToFour8,
        Avx2TwoToThree24, Ssse3TwoToThree8,
        Ssse3Replicate24, // bound by memory: wider registers gain nothing
        Ssse3Replicate8};
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return supported ? &kernels : nullptr;
}

const TResampleKernels* Ssse3Kernels() {
    static const TResampleKernels kernels{"ssse3",
                                          Ssse3Halve24,
                                          PortableKernels().Halve8, // the compiler vectorises it well
                                          Ssse3ThreeToFour24,
                                          Ssse3ThreeToFour8,
                                          Ssse3TwoToThree24,
                                          Ssse3TwoToThree8,
                                          Ssse3Replicate24,
                                          Ssse3Replicate8};
    static const bool supported = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0;
    }();
    return supported ? &kernels : nullptr;
}

#else

const TResampleKernels* Ssse3Kernels() {
    return nullptr;
}

const TResampleKernels* Avx2Kernels() {
    return nullptr;
}

#endif

} // namespace skarnel
