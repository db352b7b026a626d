// --export: the window's picture of one zoom level, written to a file without a display.
#include "program/Export.h"

#include "app/MainUnit.h"
#include "platform/BmpCodec.h"
#include "platform/Files.h"
#include "platform/JpegCodec.h"
#include "platform/Messages.h"
#include "platform/PngCodec.h"
#include "platform/UnnamedFile.h"
#include "program/CommandLine.h"
#include "program/Offscreen.h"
#include "widgets/Application.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace skarnel {

namespace {

// The system's words for an error number, as Qt gives them for its own files.
QString SystemReason(int error) {
    return qt_error_string(error);
}

// The export's file as the writers see it: every write goes straight to the descriptor, and the
// first one the system refuses keeps its error number, whose words (a full disk's "No space left
// on device") say more than the writer's own.
class TDescriptorSink final : public TByteSink {
public:
    explicit TDescriptorSink(int descriptor) : FDescriptor(descriptor) {}
    int SystemError() const { return FError; }
    bool Write(const std::uint8_t* data, std::size_t size, bool /*lasting*/) override {
        if (const int error = WriteAllBytes(FDescriptor, data, size); error != 0) {
            FError = error;
            return false;
        }
        return true;
    }

private:
    int FDescriptor;
    int FError = 0;
};

QString WriteFailure(const QString& file, const QString& reason) {
    return ErrorBoxText(QStringLiteral("Cannot write %1: %2").arg(file, reason));
}

std::atomic<int> BandRowsSetting{0};

// A band holds about this many bytes, whatever the level: the export holds the map and one band.
constexpr std::size_t BandBytes = std::size_t{4} << 20;

int BandRowsFor(int width, int bytesPerPixel) {
    if (const int set = BandRowsSetting.load(std::memory_order_relaxed); set > 0) return set;
    const auto rowBytes = std::max<std::size_t>(static_cast<std::size_t>(width) * bytesPerPixel, 1);
    return static_cast<int>(std::clamp<std::size_t>(BandBytes / rowBytes, 1, 1 << 20));
}

// The level's picture as the window paints it (from the level view it shows, markers included),
// one band held at a time, with the progress on a terminal. The one place the export reaches the
// window's drawing.
class TBands {
public:
    TBands(const TMainForm& form, int level) : FView(form.LevelView), FLevel(level) {
        FTerminal = ::isatty(2) == 1;
        FClock.start();
    }
    ~TBands() {
        if (FShown) std::fputs("\r\033[K", stderr);
    }
    TBands(const TBands&) = delete;
    TBands& operator=(const TBands&) = delete;

    int Width() const { return FView.Size.Width; }
    int Height() const { return FView.Size.Height; }
    TPixelFormat PixelFormat() const { return FView.PixelFormat(); }
    const std::vector<TPaletteEntry>& Palette() const { return FView.Palette(); }

    const TBitmap& Band(int top, int rows) {
        FView.Draw(FBand, {0, top, Width(), rows});
        FDone += rows;
        // Only a long export says how far it is, on one line it rewrites.
        if (FTerminal && FClock.elapsed() > 500) {
            std::fprintf(stderr, "\rskarnel: writing level %d: %d %%", FLevel,
                         static_cast<int>(100LL * FDone / std::max(Height(), 1)));
            std::fflush(stderr);
            FShown = true;
        }
        return FBand;
    }

private:
    const TLevelView& FView;
    int FLevel;
    TBitmap FBand;
    long long FDone = 0;
    bool FTerminal = false, FShown = false;
    QElapsedTimer FClock;
};

// The level written as it is made, a band of rows at a time, in every format. Returns the
// failure's text, or nothing.
std::optional<std::string> WriteInBands(TBands& bands, const QByteArray& format, TByteSink& sink) {
    const int bandRows = BandRowsFor(bands.Width(), TBitmap::BytesPerPixelOf(bands.PixelFormat()));
    const TBandSource source = [&bands](int top, int rows) -> const TBitmap& {
        return bands.Band(top, rows);
    };
    if (format == "bmp")
        return WriteBmpInBands(bands.Width(), bands.Height(), bands.PixelFormat(), bands.Palette(), bandRows,
                               source, sink);
    if (format == "png")
        return WritePngInBands(bands.Width(), bands.Height(), bands.PixelFormat(), bands.Palette(), bandRows,
                               source, sink);
    return WriteJpegInBands(bands.Width(), bands.Height(), bands.PixelFormat(), bands.Palette(), bandRows,
                            source, sink);
}

} // namespace

void SetExportBandRows(int rows) {
    BandRowsSetting.store(std::max(rows, 0), std::memory_order_relaxed);
}

QStringList ExportPicture(TMainForm& form, int level, const QString& file, const QByteArray& format) {
    if (QStringList failures = ZoomFormTo(form, level); !failures.isEmpty()) return failures;

    TBands bands(form, level);
    // A level can be empty (a map one pixel wide has no picture at level 0): that is the picture's
    // doing, not the file's, and no format holds it.
    if (bands.Width() == 0 || bands.Height() == 0)
        return {
            ErrorBoxText(QStringLiteral("The picture of zoom level %1 is empty (%2 \u00D7 %3 pixels): there "
                                        "is nothing to write")
                             .arg(level)
                             .arg(bands.Width())
                             .arg(bands.Height()))};
    if (format == "bmp")
        if (const std::optional<std::string> refusal =
                BmpSizeRefusal(bands.Width(), bands.Height(), bands.PixelFormat()))
            return {WriteFailure(file, QString::fromStdString(*refusal))};

    // The file has no name until it is complete (O_TMPFILE in FILE's folder), then takes FILE's
    // name in one step: a failure or a kill leaves an earlier FILE as it was and nothing beside it
    // (without O_TMPFILE, a SIGKILL leaves the named temporary, which the next export removes).
    // A link of FILE's name is refused rather than written through, and a FIFO, a socket or a
    // device is not replaced by a file.
    const std::string path = QFile::encodeName(file).toStdString();
    if (QFileInfo(file).isSymLink())
        return {WriteFailure(file, QStringLiteral("a symbolic link, which an export does not follow"))};
    if (const char* kind = SpecialFileKind(path))
        return {WriteFailure(file, QStringLiteral("%1, not a regular file").arg(QLatin1String(kind)))};
    TReplacingFile target(path);
    if (target.Descriptor() < 0) return {WriteFailure(file, SystemReason(target.Error()))};
    TDescriptorSink sink(target.Descriptor());
    if (const std::optional<std::string> failure = WriteInBands(bands, format, sink))
        return {WriteFailure(file, sink.SystemError() != 0 ? SystemReason(sink.SystemError())
                                                           : QString::fromStdString(*failure))};
    if (const int error = target.Commit(); error != 0) return {WriteFailure(file, SystemReason(error))};
    return {};
}

int RunExport(TQtArguments& arguments, const TCommandLine& commandLine) {
    return RunOnWorldOffscreen(arguments, [&commandLine](TMainForm& form) {
        return ExportPicture(form, commandLine.ExportLevel, commandLine.ExportFile, commandLine.ExportFormat);
    });
}

} // namespace skarnel
