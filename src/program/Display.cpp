// The display check, the session bus's lookup and the one-line platform failure.
#include "program/Display.h"

#include "platform/Messages.h"
#include "platform/SignalCleanup.h"
#include "program/QtOptions.h"

#include <QAccessible>
#include <QtGlobal>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace skarnel {

namespace {

bool IsSet(const char* name) {
    // Read by main() before any other thread starts, and before Qt changes the environment.
    const char* value = std::getenv(name); // NOLINT(concurrency-mt-unsafe): see above
    return value && *value;
}

// The platforms that talk to a display server.
bool NeedsDisplay(const QString& platforms) {
    if (platforms.isEmpty()) return true; // Qt's default here is xcb, or wayland in a Wayland session
    for (const QString& entry : platforms.split(u';', Qt::SkipEmptyParts)) {
        const QString name = entry.section(u':', 0, 0);
        if (name != QLatin1String("xcb") && !name.startsWith(QLatin1String("wayland"))) return false;
    }
    return true;
}

struct THeldMessage {
    QtMsgType Type;
    std::string Category;
    QString Text;
};
QtMessageHandler PreviousHandler = nullptr;
std::vector<THeldMessage>* HeldMessages = nullptr;

void HoldOrFail(QtMsgType type, const QMessageLogContext& context, const QString& text) {
    if (type != QtFatalMsg) {
        HeldMessages->push_back({type, context.category ? context.category : "", text});
        return;
    }
    // The platform's own reason (its warning before the fatal message) says more than the fatal
    // message's advice to reinstall.
    QString reason = text.section(u'\n', 0, 0);
    for (const THeldMessage& held : *HeldMessages)
        if (held.Category.rfind("qt.qpa", 0) == 0) {
            reason = held.Text;
            break;
        }
    PrintErrorLine(std::string("cannot open a display: ") + reason.toUtf8().toStdString());
    // The start-up work may be writing the temporary bitmap on its own thread by now.
    ExitRemovingTemporaryFiles(ExitNoDisplay);
}

// The platform Qt is asked for (-platform, or QT_QPA_PLATFORM; empty for Qt's default), and
// whether a -display option names a display.
struct TPlatformAsked {
    QString Platform;
    bool DisplayOption = false;
};

TPlatformAsked PlatformAsked(const QStringList& arguments) {
    TPlatformAsked asked{qEnvironmentVariable("QT_QPA_PLATFORM")};
    for (const TScannedArgument& seen : ScanArguments(arguments)) {
        if (!seen.QtOption) continue;
        const QLatin1String name(seen.QtOption->Name);
        if (name == QLatin1String("display")) asked.DisplayOption = true;
        // Qt takes the last one.
        if (name == QLatin1String("platform")) asked.Platform = seen.Value.value_or(QString());
    }
    return asked;
}

} // namespace

QString MissingDisplayMessage(const QStringList& arguments) {
    const TPlatformAsked asked = PlatformAsked(arguments);
    if (asked.DisplayOption || IsSet("DISPLAY") || IsSet("WAYLAND_DISPLAY") || !NeedsDisplay(asked.Platform))
        return {};
    return QStringLiteral("cannot open a display: set DISPLAY or WAYLAND_DISPLAY");
}

int ThreadsOfQtForWindow(const QStringList& arguments) {
    return NeedsDisplay(PlatformAsked(arguments).Platform) ? 2 : 0;
}

bool SessionBusLookupForks(const char* address, const char* runtimeFolder, bool (*isOwnSocket)(const char*)) {
    if (address && *address) return std::strstr(address, "autolaunch:") != nullptr;
    if (!runtimeFolder || !*runtimeFolder) return true;
    return !isOwnSocket((std::string(runtimeFolder) + "/bus").c_str());
}

bool SessionBusLookupForks() {
    // NOLINTBEGIN(concurrency-mt-unsafe): read on the main thread before the program's own threads
    // start and before the application object, the only code that changes the environment.
    return SessionBusLookupForks(
        std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"), [](const char* path) {
            struct stat status {};
            return ::stat(path, &status) == 0 && S_ISSOCK(status.st_mode) && status.st_uid == ::getuid();
        });
    // NOLINTEND(concurrency-mt-unsafe)
}

void LookForSessionBusNow() {
    // Asking whether a screen reader listens builds the bridge, which connects to the bus.
    QAccessible::isActive();
}

TPlatformStartGuard::TPlatformStartGuard() {
    HeldMessages = new std::vector<THeldMessage>;
    PreviousHandler = qInstallMessageHandler(HoldOrFail);
}

bool TPlatformStartGuard::ThreadRefused() const {
    return std::any_of(HeldMessages->begin(), HeldMessages->end(), [](const THeldMessage& held) {
        return held.Text.startsWith(QLatin1String("QThread::start:"));
    });
}

TPlatformStartGuard::~TPlatformStartGuard() {
    qInstallMessageHandler(PreviousHandler);
    std::vector<THeldMessage>* held = std::exchange(HeldMessages, nullptr);
    for (const THeldMessage& message : *held) {
        const QMessageLogContext context(nullptr, 0, nullptr, message.Category.c_str());
        qt_message_output(message.Type, context, message.Text);
    }
    delete held;
}

} // namespace skarnel
