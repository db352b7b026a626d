// The program's own main() and start-up, with a hook that ends a long load from its progress window
// as soon as the bar reaches SKARNEL_CANCEL_AT thousandths (400 by default: half the decode; 799:
// the decode done, the temporary bitmap being written), by a click on Cancel. Prints "cancelled at:
// N" (CLOCK_REALTIME, ns) when it clicks; scripts/bench takes the time from there to the process's
// end from outside.
#include "app/LoadProgress.h"
#include "program/Program.h"
#include "widgets/Application.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace skarnel {

namespace {

int CancelAt = 400;

void ApplicationStarted(TApplication& application) {
    auto* timer = new QTimer(&application);
    QObject::connect(timer, &QTimer::timeout, timer, [timer] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            auto* progress = dynamic_cast<TLoadProgress*>(widget);
            if (!progress || !progress->isVisible() || progress->Value() < CancelAt) continue;
            timer->stop();
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            std::printf("cancelled at: %lld\n",
                        static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec);
            std::fflush(stdout);
            progress->findChild<QPushButton*>()->click();
            return;
        }
    });
    timer->start(1);
}

} // namespace

TWindowHooks WindowHooksOfThisBuild() {
    if (const char* at = std::getenv("SKARNEL_CANCEL_AT")) CancelAt = std::atoi(at);
    return {.ApplicationStarted = ApplicationStarted};
}

} // namespace skarnel
