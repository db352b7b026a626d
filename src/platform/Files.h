// File tests and bounded reading for the program's input files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace skarnel {

// Whether something other than a directory exists under this name.
bool FileExists(const std::string& name);

// Opens a regular file for reading (close-on-exec). Returns -1 when it cannot be opened or is not
// a regular file: a FIFO or a device of the name must not hang or flood the program.
int OpenRegularFile(const std::string& name);

// Writes all `size` bytes to `descriptor`, again after an interruption. Returns 0, or the error
// number of the write the system refused; a write that stores nothing is a full device (ENOSPC).
int WriteAllBytes(int descriptor, const void* data, std::size_t size);

// The largest input file taken. No world needs more, and memory and start-up time stay bounded
// whatever lies in the world folder: a sparse file of a terabyte, or a link to a file of /proc
// that reports a size of 0 and reads on without end.
inline constexpr std::uint64_t MaxInputFileBytes = std::uint64_t{256} << 20;

// "File <name> is larger than 256 MiB, the limit for a world's files".
std::string FileTooLargeMessage(const std::string& name);

// A regular file read a block at a time, never more than MaxInputFileBytes in all.
class TBoundedFile {
public:
    // Throws EFOpenError: "Cannot open file <name>" when it cannot be opened or is not a regular
    // file, FileTooLargeMessage when its size is past the limit.
    explicit TBoundedFile(const std::string& name);
    ~TBoundedFile();
    TBoundedFile(const TBoundedFile&) = delete;
    TBoundedFile& operator=(const TBoundedFile&) = delete;

    // Up to `size` bytes; 0 at the end of the file. Throws EFOpenError: "Cannot open file <name>"
    // on a read error, FileTooLargeMessage once the file reads on past the limit whatever its
    // size said.
    std::size_t Read(void* buffer, std::size_t size);

private:
    std::string FName;
    int FDescriptor = -1;
    std::uint64_t FTotal = 0;
};

} // namespace skarnel
