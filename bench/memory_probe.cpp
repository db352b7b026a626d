// The program's own main() and start-up, with a hook that keeps the process's memory map twice: 3 s
// after the application object, at rest on level 0 (the copy SKARNEL_SMAPS_OUT.rest), and 3 s after
// zooming in step by step to the last level (SKARNEL_SMAPS_OUT.level6); then it ends. Each copy is
// /proc/self/smaps followed by the allocator's own count of the bytes it holds and lends
// (mallinfo2), so bench/smaps_parts.awk can tell the parts of the resident size apart. Measures
// what the shipped program holds, through its own start-up and threads.
#include "app/MainUnit.h"
#include "program/Program.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QTimer>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace skarnel {

namespace {

constexpr int RestMs = 3000;

std::string OutputBase() {
    const char* out = std::getenv("SKARNEL_SMAPS_OUT");
    return out ? out : "smaps";
}

void KeepMap(const std::string& path) {
    std::ifstream smaps("/proc/self/smaps");
    std::ofstream copy(path);
    copy << smaps.rdbuf();
    const struct mallinfo2 info = mallinfo2();
    copy << "malloc arena_kB " << info.arena / 1024 << "\nmalloc inuse_kB " << info.uordblks / 1024
         << "\nmalloc free_kB " << info.fordblks / 1024 << "\nmalloc mmapped_kB " << info.hblkhd / 1024
         << '\n';
}

TMainForm* MainForm() {
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = dynamic_cast<TMainForm*>(widget)) return form;
    return nullptr;
}

void AtLevelSix() {
    KeepMap(OutputBase() + ".level6");
    std::fflush(nullptr);
    std::_Exit(0); // the measurement is over; teardown is not what is measured
}

void AtRest() {
    KeepMap(OutputBase() + ".rest");
    if (TMainForm* form = MainForm())
        while (form->ZoomIndex < ZoomLevelCount - 1) {
            form->ZoomButtonClick(form->ToolButtonZoomIn);
            QCoreApplication::processEvents();
        }
    QTimer::singleShot(RestMs, AtLevelSix);
}

void ApplicationStarted(TApplication&) {
    QTimer::singleShot(RestMs, AtRest);
}

} // namespace

TWindowHooks WindowHooksOfThisBuild() {
    return {.ApplicationStarted = ApplicationStarted};
}

} // namespace skarnel
