// TempDir and CurrentDirGuard over mkdtemp, std::filesystem and chdir.
#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <system_error>

#include <unistd.h>

namespace skarnel::test {

namespace fs = std::filesystem;

TempDir::TempDir() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/skarnel-test-XXXXXX";
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("cannot create a scratch directory");
    FPath = std::move(pattern);
}

TempDir::~TempDir() {
    // A test may have taken away write or search permission; give it back so that everything
    // inside can be removed when not running as root.
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(FPath, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec))
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    fs::permissions(FPath, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(FPath, ec);
}

std::string TempDir::File(const std::string& name) const {
    return FPath + "/" + name;
}

CurrentDirGuard::CurrentDirGuard(const std::string& directory) : FPrevious(fs::current_path().string()) {
    if (::chdir(directory.c_str()) != 0) throw std::runtime_error("cannot change to " + directory);
}

CurrentDirGuard::~CurrentDirGuard() {
    if (::chdir(FPrevious.c_str()) != 0) std::abort(); // later tests would run in the wrong place
}

std::vector<std::string> DirectoryEntries(const std::string& directory) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory))
        names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace skarnel::test
