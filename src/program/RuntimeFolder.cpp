#include "program/RuntimeFolder.h"

#include <cstdlib>

#include <unistd.h>

namespace skarnel {

// NOLINTBEGIN(concurrency-mt-unsafe): the environment is read and changed before any thread of the
// program exists and before the application object (see the header), and put back after both.
TPrivateRuntimeFolder::TPrivateRuntimeFolder() {
    const char* given = std::getenv("XDG_RUNTIME_DIR");
    if (given && *given) return;
    const char* temporary = std::getenv("TMPDIR");
    std::string folder =
        std::string(temporary && *temporary ? temporary : "/tmp") + "/skarnel-runtime-XXXXXX";
    // Held against a signal from the moment the folder exists until it is registered.
    TTemporaryFileCreation creation;
    if (!::mkdtemp(folder.data())) return; // made with mode 0700, as Qt wants its runtime folder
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

} // namespace skarnel
