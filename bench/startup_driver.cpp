// Start-up of the viewer against a minimal Qt program showing the same JPEG in a window of the same
// size: both started in turn, RUNS times each (interleaved, so that a busy moment of the machine hits
// both), in a scratch copy of the sample world, on the display in DISPLAY. Prints the median of
// every mark of each program (milliseconds from the start of the process) and the ratio of the
// times to the first painted frame.
//   startup_driver VIEWER MINIMAL [RUNS]
#include "StartupMarks.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

using Samples = std::map<std::string, std::vector<double>>;

// Runs `program` once and adds its marks to `samples`; false when it printed none.
bool RunOnce(const std::string& program, Samples& samples, std::vector<std::string>& order) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const std::string t0 = std::to_string(skarnel::bench::MonotonicNs());
    setenv("SKARNEL_BENCH_T0", t0.c_str(), 1);
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    close(out[0]);
    if (spawned != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    std::istringstream fields(text);
    std::string field;
    bool any = false;
    while (fields >> field) {
        const auto eq = field.find('=');
        if (eq == std::string::npos) continue;
        const std::string name = field.substr(0, eq);
        if (!samples.count(name)) order.push_back(name);
        samples[name].push_back(std::stod(field.substr(eq + 1)));
        any = true;
    }
    return any;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VIEWER MINIMAL [RUNS]\n", argv[0]);
        return 2;
    }
    const std::string programs[2] = {QDir(argv[1]).absolutePath().toStdString(),
                                     QDir(argv[2]).absolutePath().toStdString()};
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;

    QTemporaryDir world;
    for (const char* name : {"bigmap.jpg", "mwmain.gdb"})
        QFile::copy(QStringLiteral(SKARNEL_SAMPLE_DIR "/") + name, world.filePath(name));
    QDir::setCurrent(world.path());

    Samples samples[2];
    std::vector<std::string> order[2];
    RunOnce(programs[0], samples[0], order[0]); // warm the page cache for both; not counted
    RunOnce(programs[1], samples[1], order[1]);
    for (int p = 0; p < 2; ++p) {
        samples[p].clear();
        order[p].clear();
    }
    for (int run = 0; run < runs; ++run)
        for (int k = 0; k < 2; ++k) {
            const int p = (run + k) % 2; // alternate which goes first
            if (!RunOnce(programs[p], samples[p], order[p])) {
                std::fprintf(stderr, "%s printed no marks\n", programs[p].c_str());
                return 1;
            }
        }

    const char* names[2] = {"viewer", "minimal"};
    for (int p = 0; p < 2; ++p) {
        std::printf("%s", names[p]);
        for (const std::string& mark : order[p])
            std::printf("\t%s=%.2f", mark.c_str(), Median(samples[p][mark]));
        std::printf("\n");
    }
    const double viewer = Median(samples[0]["frame"]), minimal = Median(samples[1]["frame"]);
    std::printf("ratio\t%.2f\n", minimal > 0 ? viewer / minimal : 0.0);
    return 0;
}
