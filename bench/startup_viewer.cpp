// The viewer's start-up, as the entry point runs it, with time marks; after the first frame it
// times the steps of the start-up sequence once more, one by one, for the breakdown.
#include "StartupMarks.h"

#include "app/MainUnit.h"
#include "platform/Memory.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "program/Program.h"
#include "view/Color.h"
#include "widgets/Application.h"

namespace {

using namespace skarnel;
using skarnel::bench::MonotonicNs;
using skarnel::bench::StartupMarks;

template <class Step> std::int64_t Timed(Step step) {
    const std::int64_t start = MonotonicNs();
    step();
    return MonotonicNs() - start;
}

void TimeSteps(StartupMarks& marks, TMainForm& form) {
    TBitmap decoded;
    marks.Extra("decode", Timed([&] {
                    TJPEGImage jpeg(24);
                    jpeg.LoadFromFile("bigmap.jpg");
                    jpeg.Decode(decoded);
                }));
    marks.Extra("temp_bmp", Timed([&] {
                    TTempBitmapFile temporary(decoded);
                    TBitmap back;
                    temporary.Load(back);
                }));
    TBitmap view;
    marks.Extra("resample", Timed([&] {
                    const TPictureSize size = LevelPictureSize(decoded, 0);
                    ResampleRect(decoded, view, 0, decoded.PixelFormat(), {0, 0, size.Width, size.Height});
                }));
    marks.Extra("markers", Timed([&] { form.DrawLocations(); }));
}

} // namespace

int main(int argc, char** argv) {
    static StartupMarks marks;
    marks.Mark("main");
    // As the entry point does: one allocator arena, and the window-free work and the fonts started
    // before the application.
    KeepOneAllocatorArena();
    TEarlyStartup early;
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Skarnel"));
    marks.Mark("application");
    TMainForm mainForm;
    early.HandTo(mainForm);
    marks.Mark("window");
    marks.Watch(&mainForm, mainForm.ImageMap, [&](StartupMarks& m) { TimeSteps(m, mainForm); });
    Dispatch([&] { mainForm.show(); }); // runs the start-up sequence
    marks.Mark("shown");
    if (!application.Terminated()) application.exec();
    return 0;
}
