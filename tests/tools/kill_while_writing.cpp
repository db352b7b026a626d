// Kills a process with SIGKILL while it holds a file of a folder open other than the ones named (the
// world's own files), as fast as /proc shows it: a shell's polling misses a write of a few
// milliseconds. Such a file is what the program writes there: unnamed (its link in /proc then reads
// "<folder>/<name> (deleted)", or "<folder>/#<inode> (deleted)" for O_TMPFILE) or, where that
// went wrong, named. Prints "unnamed" or "named" for what was still open just before the blow, "not
// seen" when nothing was, or when the process ended or the time ran out first (it is killed all the
// same).
// Usage: kill_while_writing PID FOLDER TIMEOUT_MS DELAY_US [NAME TO IGNORE...]
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include <dirent.h>
#include <unistd.h>

namespace {

// What `pid` holds open in `folder`, leaving out the names in `ignored`: "unnamed", "named" or "".
std::string OpenInFolder(const std::string& fds, const std::string& folder,
                         const std::set<std::string>& ignored) {
    DIR* dir = ::opendir(fds.c_str());
    if (!dir) return "";
    std::string found;
    const std::string suffix = " (deleted)";
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        char target[4096];
        const ssize_t length = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target);
        if (length <= 0) continue;
        std::string link(target, static_cast<std::size_t>(length));
        if (link.compare(0, folder.size() + 1, folder + "/") != 0) continue;
        const bool unnamed = link.size() > suffix.size() &&
                             link.compare(link.size() - suffix.size(), suffix.size(), suffix) == 0;
        if (unnamed) link.resize(link.size() - suffix.size());
        const std::string name = link.substr(folder.size() + 1);
        if (name.find('/') != std::string::npos || ignored.count(name) != 0) continue;
        found = unnamed ? "unnamed" : "named";
        if (!unnamed) break; // the worse of the two
    }
    ::closedir(dir);
    return found;
}

// Whether `pid` still runs: not gone, and not a zombie waiting for its parent.
bool Runs(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat) return false;
    char state = 'Z';
    // "PID (COMMAND) STATE ...": the command may hold spaces and parentheses, the last ')' ends it.
    char line[1024];
    const std::size_t length = std::fread(line, 1, sizeof line - 1, stat);
    std::fclose(stat);
    line[length] = '\0';
    if (const char* close = std::strrchr(line, ')'); close && close[1] == ' ') state = close[2];
    return state != 'Z' && state != 'X';
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr,
                     "usage: kill_while_writing PID FOLDER TIMEOUT_MS DELAY_US [NAME TO IGNORE...]\n");
        return 2;
    }
    const auto pid = static_cast<pid_t>(std::atoi(argv[1]));
    const std::string folder = argv[2];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::atoi(argv[3]));
    const std::chrono::microseconds delay(std::atoi(argv[4]));
    const std::set<std::string> ignored(argv + 5, argv + argc);
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::string seen;
    while (std::chrono::steady_clock::now() < deadline && Runs(pid)) {
        if (!OpenInFolder(fds, folder, ignored).empty()) {
            std::this_thread::sleep_for(delay);
            seen = OpenInFolder(fds, folder, ignored); // still open at the blow, as far as can be known
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    ::kill(pid, SIGKILL);
    std::puts(seen.empty() ? "not seen" : seen.c_str());
    return 0;
}
