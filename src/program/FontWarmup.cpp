// The font configuration loaded, and the window's font matched once, off the GUI thread. The
// library keeps one configuration per process and loads it once however many threads ask, so Qt
// finds it ready instead of loading it itself.
#include "program/FontWarmup.h"

#include "platform/Threads.h"

#include <fontconfig/fontconfig.h>

namespace skarnel {

namespace {

void WarmFontConfiguration() {
    if (!FcInit()) return;
    // The family the window asks for and its fallback: matching it once maps the caches Qt's
    // first lookup reads.
    FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("MS Sans Serif:pixelsize=11"));
    if (!pattern) return;
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) FcPatternDestroy(match);
    FcPatternDestroy(pattern);
}

} // namespace

TFontWarmup::TFontWarmup() {
    // Without a thread the warm-up is done here: it costs the same, and Qt then finds it done.
    StartOrRunHere(FThread, WarmFontConfiguration);
}

TFontWarmup::~TFontWarmup() {
    if (FThread.joinable()) FThread.join();
}

} // namespace skarnel
