// Warms the font configuration on a thread of its own while the application object loads: loading
// it and its caches costs about 11 ms that the GUI thread would otherwise spend before the first
// label can be measured.
#pragma once

#include <thread>

namespace skarnel {

class TFontWarmup {
public:
    TFontWarmup();
    // Waits for the warm-up; it has long ended by the time the program does.
    ~TFontWarmup();
    TFontWarmup(const TFontWarmup&) = delete;
    TFontWarmup& operator=(const TFontWarmup&) = delete;

private:
    std::thread FThread;
};

} // namespace skarnel
