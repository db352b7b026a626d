// One benchmark program for every ratio of the table, so that each ratio comes from one run on one
// machine state: kernels, memset, peers, whole zoom steps, the first step into fresh pages, Go.
#include "BenchMaps.h"

#include "app/MainUnit.h"
#include "view/Color.h"
#include "view/ColorKernels.h"
#include "widgets/Application.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <map>

namespace skarnel::bench {

namespace {
QTemporaryDir* SampleWorld = nullptr;
// Map nodes stay put when another format is added, so references handed out by SampleMap remain
// valid for the rest of the run.
std::map<TPixelFormat, TBitmap> Maps;
} // namespace

void EnterSampleWorld() {
    if (!SampleWorld) {
        SampleWorld = new QTemporaryDir;
        for (const char* name : {"bigmap.jpg", "mwmain.gdb"})
            QFile::copy(QStringLiteral(SKARNEL_SAMPLE_DIR "/") + name, SampleWorld->filePath(name));
    }
    // Set on every call, not just the first, because a benchmark on the huge world moves the
    // working directory elsewhere.
    QDir::setCurrent(SampleWorld->path());
}

const TBitmap& SampleMap(TPixelFormat format) {
    auto found = Maps.find(format);
    if (found != Maps.end()) return found->second;
    EnterSampleWorld();
    // The depth has to be in place before the form starts, since it decides the format the map is
    // decoded to.
    TApplication::Instance()->SetScreenBitsPerPixel(format == TPixelFormat::pf8bit ? 8 : 24);
    TBitmap map;
    {
        TMainForm form;
        form.show();
        // Copied out because the form is destroyed at the end of this scope.
        map = *form.SourceBitmap;
    }
    TApplication::Instance()->SetScreenBitsPerPixel(24);
    // A map in the other format would give figures filed under the wrong name, so the run stops
    // instead.
    if (map.PixelFormat() != format) std::abort();
    return Maps.emplace(format, std::move(map)).first->second;
}

std::size_t PictureBytes(TPixelFormat format, int level) {
    const TBitmap& map = SampleMap(format);
    return TBitmap::StrideFor(ScaledExtent(map.Width(), DefaultZoomFactors[level]), format) *
           static_cast<std::size_t>(ScaledExtent(map.Height(), DefaultZoomFactors[level]));
}

const char* FormatName(TPixelFormat format) {
    return format == TPixelFormat::pf24bit ? "24bit" : "8bit";
}

} // namespace skarnel::bench

int main(int argc, char** argv) {
    using namespace skarnel;
    // Qt reads this while the application object is constructed, so it must be set first; it
    // replaces any value from the caller.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    app.SetTitle(QStringLiteral("Skarnel"));
    // Ends the run on the first error, where a modal box would wait for a click nobody makes.
    SetErrorBoxHook([](const QString&, const QString& text) {
        std::fprintf(stderr, "error box: %s\n", qPrintable(text));
        std::abort();
    });

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RegisterResampleBenchmarks();
    bench::RegisterViewBenchmarks();
    benchmark::AddCustomContext("fast kernels", FastKernels().Name);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench::CloseWindow(); // before the application object goes
    return 0;
}
