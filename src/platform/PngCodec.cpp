// The PNG band writer. The picture's rows go into pieces of a fixed number of rows (from the width
// and the piece size alone, never from the bands or the threads), each piece filtered and deflated
// on its own by a pool of threads while the calling thread asks for the next bands. Every piece
// but the last ends on a byte boundary with no final block (zlib's sync flush, or an empty stored
// block after the rows written by hand), so the pieces joined in order are one deflate stream; the
// stream's Adler-32 is combined from the pieces'. Only the calling thread writes to the sink, in order, so a
// failure is met at the same piece, with the same words, whatever ran where.
#include "platform/PngCodec.h"

#include "platform/Threads.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <zlib.h>

namespace skarnel {

namespace {

std::atomic<int> PngThreadCount{0};
std::atomic<std::size_t> PngPieceBytes{DefaultPngPieceBytes};

// zlib's fastest level. Measured on level 5 of an 8192² map (1.8 GB of pixels): 137 MB, against
// 115 MB at zlib's default level, which took over three times as long.
constexpr int CompressionLevel = 1;
// libpng's default limit on a side, kept so that every file made is one a default reader takes.
constexpr int MaxSide = 1000000;
// A chunk's length field holds 31 bits.
constexpr std::size_t MaxChunkBytes = std::size_t{1} << 30;

constexpr const char* SinkRefused = "the file cannot take the data";

// The words libpng gave zlib's failures.
const char* ZlibFailure(int code) {
    switch (code) {
    case Z_MEM_ERROR:
        return "insufficient memory";
    case Z_STREAM_ERROR:
        return "bad parameters to zlib";
    case Z_BUF_ERROR:
        return "truncated";
    case Z_VERSION_ERROR:
        return "unsupported zlib version";
    default:
        return "unexpected zlib return code";
    }
}

void Put32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 24);
    p[1] = static_cast<std::uint8_t>(value >> 16);
    p[2] = static_cast<std::uint8_t>(value >> 8);
    p[3] = static_cast<std::uint8_t>(value);
}

bool WriteChunk(TByteSink& sink, const char* type, const std::uint8_t* data, std::size_t size) {
    std::uint8_t head[8];
    Put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32_z(0, head + 4, 4);
    if (size > 0) crc = crc32_z(crc, data, size);
    std::uint8_t tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    return sink.Write(head, sizeof head, false) && (size == 0 || sink.Write(data, size, false)) &&
           sink.Write(tail, sizeof tail, false);
}

// What every piece shares.
struct TLayout {
    std::size_t RowBytes;
    bool Indexed;
};

// ---- filtering ------------------------------------------------------------------------------------

// A filtered row, its filter byte first, from the band's row and the row above it (zeros above the
// picture). Palette rows unfiltered, as libpng writes them. Colour rows as differences from the row
// above ("Up"), red, green, blue from the band's blue, green, red in the same pass: a level drawn
// larger than the map repeats rows, which this makes zeros, and on the maps measured (the sample,
// an 8192² one) it gave smaller files than libpng's per-row choice among the five filters, in less
// time.
void FilterRow(const TLayout& layout, const std::uint8_t* row, const std::uint8_t* above, std::uint8_t* out) {
    const std::size_t n = layout.RowBytes;
    if (layout.Indexed) {
        out[0] = 0;
        std::memcpy(out + 1, row, n);
        return;
    }
    out[0] = 2;
    ++out;
    for (std::size_t i = 0; i + 2 < n; i += 3) {
        out[i] = static_cast<std::uint8_t>(row[i + 2] - above[i + 2]);
        out[i + 1] = static_cast<std::uint8_t>(row[i + 1] - above[i + 1]);
        out[i + 2] = static_cast<std::uint8_t>(row[i] - above[i]);
    }
}

// ---- the pieces -----------------------------------------------------------------------------------

// A run of rows filtered and deflated on its own. Raw holds the row above the piece, then its rows,
// as the bands gave them.
struct TPiece {
    std::vector<std::uint8_t> Raw;
    int Rows = 0;
    bool First = false, Last = false;
    // The deflate data, after the stream's header on the first piece.
    std::vector<std::uint8_t> Deflated;
    uLong Adler = 1;
    std::size_t FilteredBytes = 0;
    const char* Failure = nullptr;
    std::exception_ptr Thrown;
    bool Done = false; // set under the pool's lock
};

// ---- rows that repeat the row above ---------------------------------------------------------------

// A level drawn larger than the map repeats most of its rows (two of three at level 5), which Up
// makes a filter byte and zeros. zlib spends as long on those zeros as on the rest; written here as
// copies of the byte before, they cost next to nothing, and take about the bytes zlib would make.

// Deflate's bits written by hand, least significant first, as deflate packs them.
class TBits {
public:
    explicit TBits(std::vector<std::uint8_t>& out) : FOut(out) {}
    void Put(std::uint32_t value, int count) {
        FBuffer |= std::uint64_t{value} << FCount;
        FCount += count;
        for (; FCount >= 8; FCount -= 8, FBuffer >>= 8)
            FOut.push_back(static_cast<std::uint8_t>(FBuffer));
    }
    // A Huffman code goes most significant bit first.
    void PutCode(std::uint32_t code, int length) {
        std::uint32_t reversed = 0;
        for (int i = 0; i < length; ++i)
            reversed = reversed << 1 | (code >> i & 1);
        Put(reversed, length);
    }
    // A literal, a length or the block's end in the fixed code.
    void PutSymbol(unsigned symbol) {
        if (symbol < 144) return PutCode(0x30 + symbol, 8);
        if (symbol < 256) return PutCode(0x190 + symbol - 144, 9);
        if (symbol < 280) return PutCode(symbol - 256, 7);
        PutCode(0xC0 + symbol - 280, 8);
    }
    void Align() {
        if (FCount > 0) Put(0, 8 - FCount);
    }

private:
    std::vector<std::uint8_t>& FOut;
    std::uint64_t FBuffer = 0;
    int FCount = 0;
};

// `zeros` zeros after a zero: copies of the byte before, up to 258 a copy.
void PutZeros(TBits& bits, std::size_t zeros) {
    static constexpr std::uint16_t Base[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                               15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                               67, 83, 99, 115, 131, 163, 195, 227, 258};
    static constexpr std::uint8_t Extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                               2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
    while (zeros > 0) {
        if (zeros < 3) {
            bits.PutSymbol(0);
            --zeros;
            continue;
        }
        const auto length = static_cast<unsigned>(std::min<std::size_t>(zeros, 258));
        int code = 28;
        while (Base[code] > length)
            --code;
        bits.PutSymbol(257 + static_cast<unsigned>(code));
        bits.Put(length - Base[code], Extra[code]);
        bits.PutCode(0, 5); // distance 1
        zeros -= length;
    }
}

// `rows` colour rows that repeat the row above, each under Up: one block of the fixed code, then an
// empty stored block, which brings the stream back to a byte boundary as zlib's sync flush does.
void PutRepeatedRows(std::vector<std::uint8_t>& out, std::size_t rowBytes, int rows) {
    TBits bits(out);
    bits.Put(0b010, 3); // not the last block; the fixed code
    for (int row = 0; row < rows; ++row) {
        bits.PutSymbol(2);
        bits.PutSymbol(0);
        PutZeros(bits, rowBytes - 1);
    }
    bits.PutSymbol(256);
    bits.Put(0, 3); // a stored block, not the last
    bits.Align();
    out.insert(out.end(), {0x00, 0x00, 0xFF, 0xFF});
}

// The stream's end: an empty last block of the fixed code.
void PutLastBlock(std::vector<std::uint8_t>& out) {
    TBits bits(out);
    bits.Put(0b011, 3);
    bits.PutSymbol(256);
    bits.Align();
}

// ---- a piece's compression ------------------------------------------------------------------------

// One thread's means of compressing a piece: its deflate state and scratch rows, kept from piece to
// piece. A piece is runs of new rows, filtered and deflated by zlib (which is told the 32 KiB before
// them, so that it may refer to them as it would in one stream), and runs of repeated rows.
class TDeflater {
public:
    explicit TDeflater(const TLayout& layout) : FLayout(layout) {}
    ~TDeflater() {
        if (FReady) deflateEnd(&FStream);
    }
    TDeflater(const TDeflater&) = delete;
    TDeflater& operator=(const TDeflater&) = delete;

    // Never throws: what goes wrong is kept in the piece, for the writer to meet in order.
    void Compress(TPiece& piece) noexcept {
        try {
            piece.Deflated.clear();
            FTail.clear();
            if (piece.First) PutStreamHeader(piece.Deflated);
            for (int row = 0; row < piece.Rows;) {
                const int fresh = row;
                while (row < piece.Rows && !Repeats(piece, row))
                    ++row;
                if (row > fresh) {
                    if (const int code = DeflateRows(piece, fresh, row); code != Z_OK) {
                        piece.Failure = ZlibFailure(code);
                        return;
                    }
                }
                const int repeated = row;
                while (row < piece.Rows && Repeats(piece, row))
                    ++row;
                if (row > repeated) AddRepeatedRows(piece, row - repeated);
            }
            if (piece.Last) PutLastBlock(piece.Deflated);
        } catch (...) {
            piece.Thrown = std::current_exception();
        }
    }

private:
    static constexpr std::size_t Window = std::size_t{1} << MAX_WBITS;

    // Deflate with a 32 KiB window; the level's class, no dictionary, the check bits.
    static void PutStreamHeader(std::vector<std::uint8_t>& out) {
        const int levelClass = CompressionLevel <= 1   ? 0
                               : CompressionLevel <= 5 ? 1
                               : CompressionLevel == 6 ? 2
                                                       : 3;
        const int flags = levelClass << 6;
        out.push_back(0x78);
        out.push_back(static_cast<std::uint8_t>(flags + 31 - (0x7800 + flags) % 31));
    }

    bool Repeats(const TPiece& piece, int row) const {
        if (FLayout.Indexed) return false;
        const std::uint8_t* above = piece.Raw.data() + static_cast<std::size_t>(row) * FLayout.RowBytes;
        return std::memcmp(above, above + FLayout.RowBytes, FLayout.RowBytes) == 0;
    }

    void Count(TPiece& piece, uLong adler, std::size_t bytes) {
        piece.Adler = adler32_combine(piece.Adler, adler, static_cast<z_off_t>(bytes));
        piece.FilteredBytes += bytes;
    }

    // The last 32 KiB of the piece's filtered bytes, after `size` more. Rows of 32 KiB or more keep
    // none: the new row before is then out of the window's reach, and the zeros of a repeated row
    // are not worth zlib's time to take in (measured: 4 % of a level 5 export).
    void KeepTail(const std::uint8_t* data, std::size_t size) {
        if (FLayout.RowBytes + 1 >= Window) return;
        if (size >= Window) {
            FTail.assign(data + size - Window, data + size);
            return;
        }
        const std::size_t keep = std::min(FTail.size(), Window - size);
        FTail.erase(FTail.begin(), FTail.end() - static_cast<std::ptrdiff_t>(keep));
        FTail.insert(FTail.end(), data, data + size);
    }

    // Rows first..last - 1 of the piece, filtered, then deflated with a sync flush.
    int DeflateRows(TPiece& piece, int first, int last) {
        const std::size_t n = FLayout.RowBytes;
        FFiltered.resize(static_cast<std::size_t>(last - first) * (n + 1));
        for (int row = first; row < last; ++row) {
            const std::uint8_t* raw = piece.Raw.data() + static_cast<std::size_t>(row) * n;
            FilterRow(FLayout, raw + n, raw,
                      FFiltered.data() + static_cast<std::size_t>(row - first) * (n + 1));
        }
        Count(piece, adler32_z(1, FFiltered.data(), FFiltered.size()), FFiltered.size());
        int code = Z_OK;
        if (FReady)
            code = deflateReset(&FStream);
        else if (code =
                     deflateInit2(&FStream, CompressionLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
                 code == Z_OK)
            FReady = true;
        if (code == Z_OK && !FTail.empty())
            code = deflateSetDictionary(&FStream, FTail.data(), static_cast<uInt>(FTail.size()));
        if (code != Z_OK) return code;
        const std::size_t at = piece.Deflated.size();
        piece.Deflated.resize(at + deflateBound(&FStream, FFiltered.size()) + 64);
        FStream.next_in = FFiltered.data();
        FStream.avail_in = static_cast<uInt>(FFiltered.size());
        FStream.next_out = piece.Deflated.data() + at;
        FStream.avail_out = static_cast<uInt>(piece.Deflated.size() - at);
        code = deflate(&FStream, Z_SYNC_FLUSH);
        if (code != Z_OK || FStream.avail_in != 0 || FStream.avail_out == 0)
            return code == Z_OK ? Z_BUF_ERROR : code;
        piece.Deflated.resize(at + FStream.total_out);
        KeepTail(FFiltered.data(), FFiltered.size());
        return Z_OK;
    }

    void AddRepeatedRows(TPiece& piece, int rows) {
        const std::size_t row = FLayout.RowBytes + 1;
        PutRepeatedRows(piece.Deflated, FLayout.RowBytes, rows);
        if (FRepeated.size() != row) {
            FRepeated.assign(row, 0);
            FRepeated[0] = 2;
            FRepeatedAdler = adler32_z(1, FRepeated.data(), row);
        }
        for (int i = 0; i < rows; ++i)
            Count(piece, FRepeatedAdler, row);
        // The run's last 32 KiB (or all of it) for the next run of new rows to refer to.
        const std::size_t total = static_cast<std::size_t>(rows) * row,
                          from = total - std::min(total, Window);
        FScratch.assign(total - from, 0);
        for (std::size_t at = (from + row - 1) / row * row; at < total; at += row)
            FScratch[at - from] = 2;
        KeepTail(FScratch.data(), FScratch.size());
    }

    const TLayout& FLayout;
    z_stream FStream{};
    bool FReady = false;
    std::vector<std::uint8_t> FFiltered, FTail, FRepeated, FScratch;
    uLong FRepeatedAdler = 1;
};

// The threads that compress the pieces, in the order they are given; with none to be had, the
// calling thread compresses each piece as it is given (the same bytes).
class TCompressors {
public:
    TCompressors(const TLayout& layout, int threads) : FLayout(layout), FHere(layout) {
        FThreads.reserve(static_cast<std::size_t>(threads));
        for (int t = 0; t < threads; ++t) {
            std::thread thread;
            if (!TryStartThread(thread, [this] { Work(); })) break;
            FThreads.push_back(std::move(thread));
        }
    }
    ~TCompressors() {
        {
            const std::lock_guard lock(FLock);
            FStop = true;
        }
        FWork.notify_all();
        for (std::thread& thread : FThreads)
            thread.join();
    }
    TCompressors(const TCompressors&) = delete;
    TCompressors& operator=(const TCompressors&) = delete;

    int Threads() const { return static_cast<int>(FThreads.size()); }

    void Submit(TPiece& piece) {
        if (FThreads.empty()) {
            FHere.Compress(piece);
            piece.Done = true;
            return;
        }
        {
            const std::lock_guard lock(FLock);
            FQueue.push_back(&piece);
        }
        FWork.notify_one();
    }

    void Await(TPiece& piece) {
        std::unique_lock lock(FLock);
        FDone.wait(lock, [&piece] { return piece.Done; });
    }

private:
    void Work() {
        TDeflater deflater(FLayout);
        std::unique_lock lock(FLock);
        for (;;) {
            FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
            // Stopped: the writer is leaving, and the pieces still queued are no longer wanted.
            if (FStop) return;
            TPiece* piece = FQueue.front();
            FQueue.pop_front();
            lock.unlock();
            deflater.Compress(*piece);
            lock.lock();
            piece->Done = true;
            FDone.notify_all();
        }
    }

    const TLayout& FLayout;
    TDeflater FHere;
    std::mutex FLock;
    std::condition_variable FWork, FDone;
    std::deque<TPiece*> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads;
};

// The calling thread's side: rows into pieces, pieces to the compressors, the compressed pieces to
// the sink in order. At most a few pieces a thread are held at any time; written ones are reused.
class TIdatWriter {
public:
    TIdatWriter(const TLayout& layout, int height, TByteSink& sink)
        : FLayout(layout), FHeight(height), FSink(sink),
          FPieceRows(static_cast<int>(std::clamp<std::size_t>(
              PngPieceBytes.load(std::memory_order_relaxed) / (layout.RowBytes + 1), 1, 1 << 20))) {}

    // Starts the threads; the pieces must outlive them.
    void Start() {
        const int pieces = (FHeight + FPieceRows - 1) / FPieceRows;
        const int set = PngThreadCount.load(std::memory_order_relaxed);
        const int threads =
            set > 0 ? set : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
        FCompressors = std::make_unique<TCompressors>(FLayout, std::min(threads, pieces));
        FLimit = 2 * static_cast<std::size_t>(FCompressors->Threads()) + 1;
        FCurrent = NewPiece(true);
    }

    // False, with the reason kept, when the file takes no more.
    bool AddRow(const std::uint8_t* row) {
        const std::size_t n = FLayout.RowBytes;
        std::memcpy(FCurrent->Raw.data() + static_cast<std::size_t>(FCurrent->Rows + 1) * n, row, n);
        ++FCurrent->Rows;
        ++FRowsDone;
        FCurrent->Last = FRowsDone == FHeight;
        if (FCurrent->Rows < FPieceRows && !FCurrent->Last) return true;
        std::unique_ptr<TPiece> next;
        if (!FCurrent->Last) {
            next = NewPiece(false);
            std::memcpy(next->Raw.data(), row, n);
        }
        FCompressors->Submit(*FCurrent);
        FInFlight.push_back(std::move(FCurrent));
        FCurrent = std::move(next);
        while (FInFlight.size() > FLimit || (FInFlight.size() > 0 && !FCurrent))
            if (!WriteOldest()) return false;
        return true;
    }

    const char* Failure() const { return FFailure; }

private:
    std::unique_ptr<TPiece> NewPiece(bool first) {
        std::unique_ptr<TPiece> piece;
        if (FSpare.empty()) {
            piece = std::make_unique<TPiece>();
        } else {
            piece = std::move(FSpare.back());
            FSpare.pop_back();
            // Its stores kept, the rest as new.
            std::vector<std::uint8_t> raw = std::move(piece->Raw), deflated = std::move(piece->Deflated);
            *piece = TPiece();
            piece->Raw = std::move(raw);
            piece->Deflated = std::move(deflated);
        }
        piece->First = first;
        piece->Raw.resize(static_cast<std::size_t>(FPieceRows + 1) * FLayout.RowBytes);
        if (first) std::fill_n(piece->Raw.begin(), FLayout.RowBytes, std::uint8_t{0});
        return piece;
    }

    bool WriteOldest() {
        std::unique_ptr<TPiece> piece = std::move(FInFlight.front());
        FInFlight.pop_front();
        FCompressors->Await(*piece);
        if (piece->Thrown) std::rethrow_exception(piece->Thrown);
        if (piece->Failure) {
            FFailure = piece->Failure;
            return false;
        }
        FAdler = piece->First
                     ? piece->Adler
                     : adler32_combine(FAdler, piece->Adler, static_cast<z_off_t>(piece->FilteredBytes));
        if (piece->Last) {
            std::uint8_t adler[4];
            Put32(adler, static_cast<std::uint32_t>(FAdler));
            piece->Deflated.insert(piece->Deflated.end(), adler, adler + 4);
        }
        for (std::size_t at = 0; at < piece->Deflated.size(); at += MaxChunkBytes)
            if (!WriteChunk(FSink, "IDAT", piece->Deflated.data() + at,
                            std::min(MaxChunkBytes, piece->Deflated.size() - at))) {
                FFailure = SinkRefused;
                return false;
            }
        FSpare.push_back(std::move(piece));
        return true;
    }

    const TLayout& FLayout;
    int FHeight;
    TByteSink& FSink;
    int FPieceRows;
    int FRowsDone = 0;
    std::size_t FLimit = 1;
    uLong FAdler = 1;
    const char* FFailure = nullptr;
    // Declared before the compressors: the threads are joined before the pieces they may hold go.
    std::unique_ptr<TPiece> FCurrent;
    std::deque<std::unique_ptr<TPiece>> FInFlight;
    std::vector<std::unique_ptr<TPiece>> FSpare;
    std::unique_ptr<TCompressors> FCompressors;
};

// The signature, the header and the palette.
bool WriteHead(int width, int height, bool indexed, const std::vector<TPaletteEntry>& palette,
               TByteSink& sink) {
    static constexpr std::uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13];
    Put32(header, static_cast<std::uint32_t>(width));
    Put32(header + 4, static_cast<std::uint32_t>(height));
    header[8] = 8;                            // bits a sample
    header[9] = indexed ? 3 : 2;              // palette, or red, green, blue
    header[10] = header[11] = header[12] = 0; // deflate, adaptive filters, no interlace
    if (!sink.Write(Signature, sizeof Signature, false) || !WriteChunk(sink, "IHDR", header, sizeof header))
        return false;
    if (!indexed) return true;
    std::uint8_t colours[256 * 3] = {};
    const std::size_t count = std::min<std::size_t>(palette.size(), 256);
    for (std::size_t i = 0; i < count; ++i) {
        const TPaletteEntry c = palette[i];
        colours[3 * i] = static_cast<std::uint8_t>(c >> 16);
        colours[3 * i + 1] = static_cast<std::uint8_t>(c >> 8);
        colours[3 * i + 2] = static_cast<std::uint8_t>(c);
    }
    return WriteChunk(sink, "PLTE", colours, sizeof colours);
}

// libpng's words for a side it would not write.
std::optional<std::string> SideRefusal(int width, int height) {
    if (width <= 0) return std::string("Image width is zero in IHDR");
    if (height <= 0) return std::string("Image height is zero in IHDR");
    if (width > MaxSide) return std::string("Image width exceeds user limit in IHDR");
    if (height > MaxSide) return std::string("Image height exceeds user limit in IHDR");
    return std::nullopt;
}

} // namespace

void SetPngCompression(int threads, std::size_t pieceBytes) {
    PngThreadCount.store(std::max(threads, 0), std::memory_order_relaxed);
    PngPieceBytes.store(std::max<std::size_t>(pieceBytes, 1), std::memory_order_relaxed);
}

std::optional<std::string> WritePngInBands(int width, int height, TPixelFormat format,
                                           const std::vector<TPaletteEntry>& palette, int bandRows,
                                           const TBandSource& bandSource, TByteSink& sink) {
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit)
        return std::string("no PNG layout for this picture's pixels");
    if (std::optional<std::string> refusal = SideRefusal(width, height)) return refusal;
    const bool indexed = format == TPixelFormat::pf8bit;
    const TLayout layout{static_cast<std::size_t>(width) * (indexed ? 1 : 3), indexed};
    if (!WriteHead(width, height, indexed, palette, sink)) return std::string(SinkRefused);
    TIdatWriter idat(layout, height, sink);
    idat.Start();
    bandRows = std::max(bandRows, 1);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const TBitmap& band = bandSource(top, rows);
        for (int row = 0; row < rows; ++row)
            if (!idat.AddRow(band.ScanLine(row))) return std::string(idat.Failure());
    }
    if (!WriteChunk(sink, "IEND", nullptr, 0)) return std::string(SinkRefused);
    return std::nullopt;
}

// A tile is one zlib stream, every row deflated by zlib: the repeated rows written by hand would
// make each run of new rows a fresh start told the 32 KiB before it, which for rows of a few
// hundred bytes costs many times the rows (measured on the tiles of a 3000² map: 10.1 s and 110 MB
// this way, 14.8 s and 120 MB with runs told only 4 KiB). The stream and the buffers are the
// thread's, kept from tile to tile.
std::optional<std::string> WritePngHere(const TBitmap& picture, TByteSink& sink) {
    const int width = picture.Width(), height = picture.Height();
    const TPixelFormat format = picture.PixelFormat();
    if (format != TPixelFormat::pf24bit && format != TPixelFormat::pf8bit)
        return std::string("no PNG layout for this picture's pixels");
    if (std::optional<std::string> refusal = SideRefusal(width, height)) return refusal;
    const bool indexed = format == TPixelFormat::pf8bit;
    const TLayout layout{static_cast<std::size_t>(width) * (indexed ? 1 : 3), indexed};
    if (!WriteHead(width, height, indexed, picture.Palette(), sink)) return std::string(SinkRefused);

    struct TKept {
        z_stream Stream{};
        bool Ready = false;
        std::vector<std::uint8_t> Filtered, Deflated, Zeros;
        TKept() = default;
        TKept(const TKept&) = delete;
        TKept& operator=(const TKept&) = delete;
        ~TKept() {
            if (Ready) deflateEnd(&Stream);
        }
    };
    thread_local TKept kept;
    const std::size_t n = layout.RowBytes;
    kept.Filtered.resize(static_cast<std::size_t>(height) * (n + 1));
    kept.Zeros.assign(n, 0);
    for (int row = 0; row < height; ++row)
        FilterRow(layout, picture.ScanLine(row), row > 0 ? picture.ScanLine(row - 1) : kept.Zeros.data(),
                  kept.Filtered.data() + static_cast<std::size_t>(row) * (n + 1));
    int code = Z_OK;
    if (kept.Ready)
        code = deflateReset(&kept.Stream);
    else if (code =
                 deflateInit2(&kept.Stream, CompressionLevel, Z_DEFLATED, MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
             code == Z_OK)
        kept.Ready = true;
    if (code != Z_OK) return std::string(ZlibFailure(code));
    kept.Deflated.resize(deflateBound(&kept.Stream, kept.Filtered.size()));
    kept.Stream.next_in = kept.Filtered.data();
    kept.Stream.avail_in = static_cast<uInt>(kept.Filtered.size());
    kept.Stream.next_out = kept.Deflated.data();
    kept.Stream.avail_out = static_cast<uInt>(kept.Deflated.size());
    code = deflate(&kept.Stream, Z_FINISH);
    if (code != Z_STREAM_END) return std::string(ZlibFailure(code == Z_OK ? Z_BUF_ERROR : code));
    const std::size_t size = kept.Stream.total_out;
    for (std::size_t at = 0; at < size; at += MaxChunkBytes)
        if (!WriteChunk(sink, "IDAT", kept.Deflated.data() + at, std::min(MaxChunkBytes, size - at)))
            return std::string(SinkRefused);
    if (!WriteChunk(sink, "IEND", nullptr, 0)) return std::string(SinkRefused);
    return std::nullopt;
}

} // namespace skarnel
