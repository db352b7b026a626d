// The viewer's own handlers on the sample world (offscreen platform), each ending with the viewport
// painted:
//   step/<format>/level<n>    one whole zoom step into the level: the zoom handler (picture, markers,
//                             scroll bars) and the paint of the viewport;
//   go/24bit/tier4            Go from level 0 to a tier-4 place: six painted steps;
//   repaint/bare              the yardstick of a step's painting: a minimal Qt window of the same
//                             size whose 330 × 380 picture changes, painted;
//   midstep/<world>/level<n>  one whole step into level n (1..6), both bars at the middle of their
//                             range before it, on the sample world or on the huge one (the sample's
//                             places on the map that SKARNEL_BENCH_HUGE_WORLD's folder holds, 16384²
//                             in scripts/bench): what a map's size adds to a step;
//   go/huge/tier4             Go from level 0 to a tier-4 place on the huge world.
// The first step into level 6 of a newly started window is timed in a process of its own
// (level_probe firststep): in this one, every earlier window has warmed what it would meet.
#include "BenchMaps.h"

#include "app/MainUnit.h"
#include "widgets/Application.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <cstdlib>
#include <memory>
#include <string>

namespace skarnel::bench {

namespace {

constexpr const char* Tier4Place = "Thistledown";

// The worlds a window starts in: the sample, or the huge map with the sample's places.
enum class TWorld { Sample, Huge };

// One window at a time: the resampler reaches the view through the one main window.
std::unique_ptr<TMainForm> Window;
TPixelFormat WindowFormat = TPixelFormat::pfDevice;
TWorld WindowWorld = TWorld::Sample;

const char* HugeWorld() {
    return std::getenv("SKARNEL_BENCH_HUGE_WORLD");
}

void Paint() {
    QCoreApplication::processEvents();
}

TMainForm& StartWindow(TPixelFormat format, TWorld world = TWorld::Sample) {
    Window.reset();
    EnterSampleWorld();
    if (world == TWorld::Huge) QDir::setCurrent(QString::fromLocal8Bit(HugeWorld()));
    TApplication::Instance()->SetScreenBitsPerPixel(format == TPixelFormat::pf8bit ? 8 : 24);
    Window = std::make_unique<TMainForm>();
    Window->show();
    Paint();
    TApplication::Instance()->SetScreenBitsPerPixel(24);
    WindowFormat = format;
    WindowWorld = world;
    return *Window;
}

TMainForm& WindowOf(TPixelFormat format, TWorld world = TWorld::Sample) {
    return Window && WindowFormat == format && WindowWorld == world ? *Window : StartWindow(format, world);
}

// Whether the huge world is there; the benchmark is skipped when it is not.
bool HaveWorld(benchmark::State& state, TWorld world) {
    if (world == TWorld::Sample || HugeWorld()) return true;
    state.SkipWithError("SKARNEL_BENCH_HUGE_WORLD names no folder");
    return false;
}

// Both bars at the same fraction of their range, whatever the map's size.
void ScrollToMiddle(TMainForm& form) {
    int horizontal = form.ScrollBarH->Max() / 2, vertical = form.ScrollBarV->Max() / 2;
    form.ScrollBarH->SetPosition(horizontal);
    form.ScrollBarHScroll(TScrollCode::scEndScroll, horizontal);
    form.ScrollBarV->SetPosition(vertical);
    form.ScrollBarVScroll(TScrollCode::scEndScroll, vertical);
}

void ZoomTo(TMainForm& form, int level) {
    while (form.ZoomIndex < level)
        form.ZoomButtonClick(form.ToolButtonZoomIn);
    while (form.ZoomIndex > level)
        form.ZoomButtonClick(form.ToolButtonZoomOut);
    Paint();
}

// Into `level` from the level below it (level 0 from level 1).
void Step(benchmark::State& state, TPixelFormat format, int level) {
    TMainForm& form = WindowOf(format);
    const int from = level == 0 ? 1 : level - 1;
    QObject* button = level == 0 ? form.ToolButtonZoomOut : form.ToolButtonZoomIn;
    ZoomTo(form, 6); // where the steps come from after any earlier visit of level 6
    for (auto _ : state) {
        state.PauseTiming();
        ZoomTo(form, from);
        state.ResumeTiming();
        form.ZoomButtonClick(button);
        Paint();
    }
}

// Into `level` (1..6) from the level below it, both bars at the middle before the step.
void MiddleStep(benchmark::State& state, TWorld world, int level) {
    if (!HaveWorld(state, world)) return;
    TMainForm& form = WindowOf(TPixelFormat::pf24bit, world);
    for (auto _ : state) {
        state.PauseTiming();
        ZoomTo(form, level - 1);
        ScrollToMiddle(form);
        Paint();
        state.ResumeTiming();
        form.ZoomButtonClick(form.ToolButtonZoomIn);
        Paint();
    }
    if (form.ZoomIndex != level) state.SkipWithError("the step did not reach its level");
}

void Go(benchmark::State& state, TWorld world) {
    if (!HaveWorld(state, world)) return;
    TMainForm& form = WindowOf(TPixelFormat::pf24bit, world);
    ZoomTo(form, 6);
    for (int i = 0; i < form.CBLoc->count(); ++i)
        if (form.CBLoc->ItemBytes(i) == Tier4Place) form.CBLoc->setCurrentIndex(i);
    if (form.CBLoc->Text() != Tier4Place) state.SkipWithError("no tier-4 place in the sample world");
    for (auto _ : state) {
        state.PauseTiming();
        form.ZoomButtonClick(form.ToolButtonZoomActual);
        Paint();
        state.ResumeTiming();
        form.GoButtonClick(form.ToolButtonGo);
    }
    if (form.ZoomIndex != 6) state.SkipWithError("Go did not reach level 6");
}

// A picture and nothing else, as a minimal program shows one.
class TBarePicture : public QWidget {
public:
    using QWidget::QWidget;
    const QImage* Image = nullptr;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        if (Image) painter.drawImage(0, 0, *Image);
    }
};

void BareRepaint(benchmark::State& state) {
    Window.reset(); // alone on the screen, as the viewer's window is when it steps
    QWidget window;
    window.setFixedSize(370, 464);
    TBarePicture picture(&window);
    picture.setGeometry(11, 11, 330, 380);
    QImage images[2] = {QImage(330, 380, QImage::Format_BGR888), QImage(330, 380, QImage::Format_BGR888)};
    images[0].fill(Qt::darkGreen);
    images[1].fill(Qt::darkBlue);
    picture.Image = &images[0];
    window.show();
    Paint();
    int shown = 0;
    for (auto _ : state) {
        shown ^= 1;
        picture.Image = &images[shown];
        picture.update();
        Paint();
    }
}

} // namespace

void RegisterViewBenchmarks() {
    benchmark::RegisterBenchmark("repaint/bare", BareRepaint);
    for (TPixelFormat format : {TPixelFormat::pf24bit, TPixelFormat::pf8bit})
        for (int level = 0; level < ZoomLevelCount; ++level)
            benchmark::RegisterBenchmark(
                ("step/" + std::string(FormatName(format)) + "/level" + std::to_string(level)).c_str(), Step,
                format, level);
    benchmark::RegisterBenchmark("go/24bit/tier4", Go, TWorld::Sample);
    // Each world's window made once for all its benchmarks: the huge one takes seconds to start.
    for (TWorld world : {TWorld::Sample, TWorld::Huge}) {
        const std::string name = world == TWorld::Sample ? "sample" : "huge";
        for (int level = 1; level < ZoomLevelCount; ++level)
            benchmark::RegisterBenchmark(("midstep/" + name + "/level" + std::to_string(level)).c_str(),
                                         MiddleStep, world, level);
    }
    benchmark::RegisterBenchmark("go/huge/tier4", Go, TWorld::Huge);
}

void CloseWindow() {
    Window.reset();
}

} // namespace skarnel::bench
