// --export: the window's picture of one zoom level, written to a file without a display.
#include "app/Export.h"

#include "app/CommandLine.h"
#include "app/Display.h"
#include "app/MainUnit.h"
#include "app/Program.h"
#include "platform/Messages.h"
#include "platform/UnnamedFile.h"
#include "widgets/Application.h"

#include "platform/BmpCodec.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <png.h>
#include <unistd.h>

namespace skarnel {

namespace {

// Collects what the error box would show, for as long as it lives.
class TErrorCollector {
public:
    TErrorCollector()
        : FPrevious(SetErrorBoxHook([this](const QString&, const QString& text) { Messages << text; })) {}
    ~TErrorCollector() { SetErrorBoxHook(std::move(FPrevious)); }
    TErrorCollector(const TErrorCollector&) = delete;
    TErrorCollector& operator=(const TErrorCollector&) = delete;
    QStringList Messages;

private:
    ErrorBoxHook FPrevious;
};

// An export's standard error holds its own failures only: Qt's notes about the environment (a
// runtime folder not set, fonts) say nothing about the picture and would break the one-line rule.
void KeepQtQuiet(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// libpng says a failed write on standard error itself, as well as failing the writer: the export's
// one line is the whole report.
class TStandardErrorSilenced {
public:
    TStandardErrorSilenced() : FSaved(::dup(STDERR_FILENO)) {
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        std::fflush(stderr);
        if (FSaved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
        if (null >= 0) ::close(null);
    }
    ~TStandardErrorSilenced() {
        if (FSaved < 0) return;
        std::fflush(stderr);
        ::dup2(FSaved, STDERR_FILENO);
        ::close(FSaved);
    }
    TStandardErrorSilenced(const TStandardErrorSilenced&) = delete;
    TStandardErrorSilenced& operator=(const TStandardErrorSilenced&) = delete;

private:
    int FSaved;
};

// The system's words for an error number, as Qt gives them for its own files.
QString SystemReason(int error) {
    return qt_error_string(error);
}

// The export's file as the writers see it: every write goes straight to the descriptor, and the
// first one the system refuses keeps its error number, whose words (a full disk's "No space left
// on device") the writers would replace with "Unknown error".
class TDescriptorOutput : public QIODevice {
public:
    explicit TDescriptorOutput(int descriptor) : FDescriptor(descriptor) {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }
    int SystemError() const { return FError; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* data, qint64 size) override {
        qint64 written = 0;
        while (written < size) {
            const ssize_t n = ::write(FDescriptor, data + written, static_cast<std::size_t>(size - written));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                FError = n < 0 ? errno : ENOSPC;
                setErrorString(SystemReason(FError));
                return -1;
            }
            written += n;
        }
        return written;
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

// The level's bands as the window paints them (from the level view it shows, markers included), one
// held at a time, with the progress on a terminal.
class TBands {
public:
    TBands(const TLevelView& view, int level) : FView(view), FLevel(level) {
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

class TDeviceSink final : public TBmpSink {
public:
    explicit TDeviceSink(QIODevice& device) : FDevice(device) {}
    bool Write(const std::uint8_t* data, std::size_t size, bool /*lasting*/) override {
        return FDevice.write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) ==
               static_cast<qint64>(size);
    }

private:
    QIODevice& FDevice;
};

struct TPngState {
    QIODevice* Device;
    std::jmp_buf Jump;
    char Message[200];
};

void PngWrite(png_structp png, png_bytep data, png_size_t size) {
    auto* state = static_cast<TPngState*>(png_get_io_ptr(png));
    if (state->Device->write(reinterpret_cast<const char*>(data), static_cast<qint64>(size)) !=
        static_cast<qint64>(size))
        png_error(png, "the file cannot take the data");
}

void PngFlush(png_structp) {}

void PngError(png_structp png, png_const_charp message) {
    auto* state = static_cast<TPngState*>(png_get_error_ptr(png));
    std::snprintf(state->Message, sizeof state->Message, "%s", message);
    std::longjmp(state->Jump, 1);
}

void PngWarning(png_structp, png_const_charp) {}

// libpng's failures jump back here: no object with a destructor lives in this frame, and the
// bands are made in TBands, whose failures are C++ exceptions that never cross libpng's frames.
bool WritePngRows(png_structp png, png_infop info, TPngState& state, TBands& bands, int width, int height,
                  int bandRows) {
    if (setjmp(state.Jump)) return false;
    png_set_write_fn(png, &state, PngWrite, PngFlush);
    const bool indexed = bands.PixelFormat() == TPixelFormat::pf8bit;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color colours[256] = {};
        const std::size_t count = std::min<std::size_t>(bands.Palette().size(), 256);
        for (std::size_t i = 0; i < count; ++i) {
            const TPaletteEntry c = bands.Palette()[i];
            colours[i] = {static_cast<png_byte>(c >> 16), static_cast<png_byte>(c >> 8),
                          static_cast<png_byte>(c)};
        }
        // Indices past the palette show black, as they do in the window.
        png_set_PLTE(png, info, colours, 256);
    }
    png_write_info(png, info);
    if (!indexed) png_set_bgr(png);
    for (int top = 0; top < height; top += bandRows) {
        const int rows = std::min(bandRows, height - top);
        const TBitmap& band = bands.Band(top, rows);
        for (int row = 0; row < rows; ++row)
            png_write_row(png, band.ScanLine(row));
    }
    png_write_end(png, info);
    return true;
}

// The level written as it is made, a band of rows at a time. Returns the failure's text, or nothing.
std::optional<QString> WriteInBands(const TLevelView& view, int level, QIODevice& device,
                                    const QByteArray& format) {
    TBands bands(view, level);
    const int width = bands.Width(), height = bands.Height();
    const int bandRows = BandRowsFor(width, TBitmap::BytesPerPixelOf(bands.PixelFormat()));
    if (format == "bmp") {
        TDeviceSink sink(device);
        const bool written = WriteBmpInBands(
            width, height, bands.PixelFormat(), bands.Palette(), bandRows,
            [&bands](int top, int rows) -> const TBitmap& { return bands.Band(top, rows); }, sink);
        if (!written) return device.errorString();
        return std::nullopt;
    }
    TPngState state{&device, {}, {}};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngError, PngWarning);
    if (!png) return QStringLiteral("no memory for the PNG writer");
    png_infop info = png_create_info_struct(png);
    const bool started = info != nullptr;
    bool written = false;
    std::exception_ptr failure;
    if (info) {
        try {
            written = WritePngRows(png, info, state, bands, width, height, bandRows);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    png_destroy_write_struct(&png, &info);
    if (failure) std::rethrow_exception(failure);
    if (!started) return QStringLiteral("no memory for the PNG writer");
    if (!written) return QString::fromUtf8(state.Message);
    return std::nullopt;
}

} // namespace

void SetExportBandRows(int rows) {
    BandRowsSetting.store(std::max(rows, 0), std::memory_order_relaxed);
}

QStringList ExportPicture(TMainForm& form, int level, const QString& file, const QByteArray& format) {
    TErrorCollector errors;
    // The zoom command, one level a step, as often as it takes; a refused picture keeps the level.
    while (form.ZoomIndex != level && errors.Messages.isEmpty()) {
        const int before = form.ZoomIndex;
        (form.ZoomIndex < level ? form.ToolButtonZoomIn : form.ToolButtonZoomOut)->click();
        if (form.ZoomIndex == before && errors.Messages.isEmpty())
            errors.Messages << ErrorBoxText(QStringLiteral("Zoom level %1 cannot be reached").arg(level));
    }
    if (!errors.Messages.isEmpty()) return errors.Messages;

    // The file has no name until it is complete (O_TMPFILE in FILE's folder), then takes FILE's
    // name in one step: a failure or a kill leaves an earlier FILE as it was and nothing beside it.
    // A link of FILE's name is refused rather than written through.
    if (QFileInfo(file).isSymLink())
        return {WriteFailure(file, QStringLiteral("a symbolic link, which an export does not follow"))};
    TReplacingFile target(QFile::encodeName(file).toStdString());
    if (target.Descriptor() < 0) return {WriteFailure(file, SystemReason(target.Error()))};
    TDescriptorOutput output(target.Descriptor());
    std::optional<QString> failure;
    if (format == "png" || format == "bmp") {
        // Made and written a band at a time, from the code that paints the window.
        failure = WriteInBands(form.LevelView, level, output, format);
    } else {
        // Qt's JPEG writer takes a whole picture.
        TBitmap whole = form.LevelView.Picture();
        QImageWriter writer(&output, format);
        // The least lossy JPEG.
        writer.setQuality(100);
        const TStandardErrorSilenced quiet;
        if (!writer.write(ImageView(whole))) failure = writer.errorString();
    }
    if (failure)
        return {
            WriteFailure(file, output.SystemError() != 0 ? SystemReason(output.SystemError()) : *failure)};
    if (const int error = target.Commit(); error != 0) return {WriteFailure(file, SystemReason(error))};
    return {};
}

int RunExport(TQtArguments& arguments, const TCommandLine& commandLine) {
    // Qt takes the last -platform it is given.
    arguments.Append("-platform");
    arguments.Append("offscreen");
    const std::unique_ptr<TApplication> application =
        StartApplication(arguments, [] { qInstallMessageHandler(KeepQtQuiet); });

    QStringList failures;
    bool written = false;
    {
        TErrorCollector errors;
        try {
            TMainForm form;
            bool started = false;
            form.AfterStartup = [&started] { started = true; };
            form.LoadProgressAfter.reset();
            form.show();
            // The start-up sequence ends with AfterStartup, or with the program ending (a missing
            // file, whose line it has printed itself).
            while (!started && !application->Terminated())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (started && errors.Messages.isEmpty()) {
                failures = ExportPicture(form, commandLine.ExportLevel, commandLine.ExportFile,
                                         commandLine.ExportFormat);
                written = failures.isEmpty();
            }
            form.hide();
        } catch (const std::exception& error) {
            errors.Messages << ErrorBoxText(QString::fromUtf8(error.what()));
        }
        failures = errors.Messages + failures;
    }
    for (const QString& failure : failures)
        PrintErrorLine(failure.toUtf8().toStdString());
    return written ? 0 : ExitExportFailed;
}

} // namespace skarnel
