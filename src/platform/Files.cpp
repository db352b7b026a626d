// File tests and bounded reading.
#include "platform/Files.h"

#include "platform/Exceptions.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace skarnel {

// Writes whole buffers to a descriptor and reads input files under a size limit. TBoundedFile gets
// its descriptor from OpenRegularFile, tests the reported size once on construction, then counts
// the bytes Read really delivers against the same limit. Writing reports failure as an error
// number, while TBoundedFile throws.
int WriteAllBytes(int descriptor, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(descriptor, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : ENOSPC;
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return 0;
}

bool FileExists(const std::string& name) {
    struct stat st {};
    // stat follows symbolic links, so a dangling link counts as no file.
    return ::stat(name.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

int OpenRegularFile(const std::string& name) {
    // Non-blocking, so that opening a FIFO returns at once; fstat then turns it away.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    // Testing the open descriptor, not the name, means the file checked is the one later read.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
    return -1;
}

std::string FileTooLargeMessage(const std::string& name) {
    return "File " + name + " is larger than " + std::to_string(MaxInputFileBytes >> 20) +
           " MiB, the limit for a world's files";
}

TBoundedFile::TBoundedFile(const std::string& name) : FName(name), FDescriptor(OpenRegularFile(name)) {
    struct stat st {};
    if (FDescriptor < 0 || ::fstat(FDescriptor, &st) != 0) {
        // The destructor does not run when a constructor throws, so each failing path closes the
        // descriptor itself.
        if (FDescriptor >= 0) ::close(FDescriptor);
        throw EFOpenError("Cannot open file " + name);
    }
    if (static_cast<std::uint64_t>(st.st_size) > MaxInputFileBytes) {
        ::close(FDescriptor);
        throw EFileTooLarge(FileTooLargeMessage(name));
    }
}

TBoundedFile::~TBoundedFile() {
    ::close(FDescriptor);
}

std::size_t TBoundedFile::Read(void* buffer, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(FDescriptor, buffer, size);
        if (got < 0 && errno == EINTR) continue;
        // Opened non-blocking (for FIFOs); a regular file never answers EAGAIN.
        if (got < 0) throw EFOpenError("Cannot open file " + FName);
        FTotal += static_cast<std::uint64_t>(got);
        // A file of exactly 268435456 bytes passes; one byte more throws, although that block is
        // already in the buffer.
        if (FTotal > MaxInputFileBytes) throw EFileTooLarge(FileTooLargeMessage(FName));
        return static_cast<std::size_t>(got);
    }
}

} // namespace skarnel
