#include "program/RuntimeFolder.h"

#include <QString>
#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

namespace skarnel {

// NOLINTBEGIN(concurrency-mt-unsafe): the environment is read and changed before any thread of the
// program exists and before the application object (see the header), and put back after both.
TPrivateRuntimeFolder::TPrivateRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    const char* temporary = std::getenv("TMPDIR");
    // Held against a signal from the moment the folder exists until it is registered.
    TTemporaryFileCreation creation;
    std::string folder;
    for (const char* parent : {temporary && *temporary ? temporary : "/tmp", "/tmp"}) {
        folder = std::string(parent) + "/skarnel-runtime-XXXXXX";
        if (::mkdtemp(folder.data())) break; // made with mode 0700, as Qt wants its runtime folder
        folder.clear();
    }
    if (folder.empty()) {
        FMissing = true;
        return;
    }
    FTicket = creation.Publish("", 0, 0, folder.c_str());
    if (::setenv("XDG_RUNTIME_DIR", folder.c_str(), 1) != 0) {
        ::rmdir(folder.c_str());
        WithdrawTemporaryFile(FTicket);
        return;
    }
    FFolder = std::move(folder);
}

TPrivateRuntimeFolder::~TPrivateRuntimeFolder() {
    if (FFolder.empty()) return;
    ::unsetenv("XDG_RUNTIME_DIR");
    ::rmdir(FFolder.c_str()); // only while empty: what someone put there stays
    WithdrawTemporaryFile(FTicket);
}
// NOLINTEND(concurrency-mt-unsafe)

namespace {

QtMessageHandler QtOwnHandler = nullptr;

void DropRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    // Qt 6 writes them from QStandardPaths, with qErrnoWarning's ": " before some.
    const QString text = message.startsWith(QLatin1String(": ")) ? message.mid(2) : message;
    if (type != QtFatalMsg && text.startsWith(QLatin1String("QStandardPaths: ")) &&
        (text.contains(QLatin1String("XDG_RUNTIME_DIR")) ||
         text.contains(QLatin1String("runtime directory"))))
        return;
    if (QtOwnHandler)
        QtOwnHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

} // namespace

void QuietRuntimeFolderWarnings() {
    QtOwnHandler = qInstallMessageHandler(DropRuntimeFolderWarnings);
}

} // namespace skarnel
