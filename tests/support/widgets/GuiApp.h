// A Qt GUI application object for unit tests that need fonts, on the offscreen platform.
#pragma once

namespace skarnel::test {

// Creates one QGuiApplication on first use (offscreen unless QT_QPA_PLATFORM says otherwise) and
// leaves an existing application object alone. It lives until the program ends.
void EnsureGuiApp();

} // namespace skarnel::test
