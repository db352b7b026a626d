// Scratch directories for tests that touch files, removed with everything in them, and a guard that
// makes one the working directory for a while (the program names its files relative to it).
#pragma once

#include <string>
#include <vector>

namespace skarnel::test {

class TempDir {
public:
    // A new, empty directory under $TMPDIR (or /tmp). Throws std::runtime_error on failure.
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& Path() const { return FPath; }
    // Path() + "/" + name.
    std::string File(const std::string& name) const;

private:
    std::string FPath;
};

// Changes the working directory and changes it back on destruction.
class CurrentDirGuard {
public:
    explicit CurrentDirGuard(const std::string& directory);
    ~CurrentDirGuard();
    CurrentDirGuard(const CurrentDirGuard&) = delete;
    CurrentDirGuard& operator=(const CurrentDirGuard&) = delete;

private:
    std::string FPrevious;
};

// The names of what `directory` holds, sorted.
std::vector<std::string> DirectoryEntries(const std::string& directory);

} // namespace skarnel::test
