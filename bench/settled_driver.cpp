// Start-up to the settled frame, seen from outside: the driver starts the program, finds the window
// it maps on the X display in DISPLAY (by _NET_WM_PID), and reads the window's pixels back every
// millisecond until they equal the program's final picture in two grabs running; the time from the
// spawn to the first of the two is the settled time. Nothing in the programs is instrumented: the
// viewer is the shipped binary, the yardstick a minimal Qt program that prints nothing and waits to
// be ended. Both run in turn, RUNS times each (interleaved), in a scratch copy of the sample world,
// and end by SIGTERM after each run.
//   settled_driver VIEWER MINIMAL [RUNS]
// The final picture of each program is taken in a first run that is not counted: the window's
// pixels once they have not changed for a second. The output: per program the medians (ms) of the
// window's mapping and of the settled frame, then the poll interval and the median time one grab
// takes, which together bound the resolution.
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h> // NOLINT(modernize-deprecated-headers): kill is POSIX, not <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t PollNs = 1'000'000;
// A final picture is one that has held this long; a run that has not reached it by the timeout fails.
constexpr std::int64_t QuietNs = 1'000'000'000;
constexpr std::int64_t TimeoutNs = 30'000'000'000;
// Fewer colours than this in the final picture: a blank window, not the map.
constexpr std::size_t MapColours = 64;
constexpr std::uint16_t BandRows = 8;

std::int64_t NowNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(std::int64_t ns) {
    const timespec until{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

double Ms(std::int64_t ns) {
    return static_cast<double>(ns) / 1e6;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

class Display {
public:
    Display() {
        int screenNumber = 0;
        FConnection = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(FConnection)) return;
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(FConnection));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&screens);
        FRoot = screens.data->root;
        // Every window mapped on the screen is reported: the program's top-level window among them.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(FConnection, FRoot, XCB_CW_EVENT_MASK, &mask);
        const char name[] = "_NET_WM_PID";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            FConnection, xcb_intern_atom(FConnection, 0, sizeof name - 1, name), nullptr);
        if (atom) FPidAtom = atom->atom;
        std::free(atom);
        xcb_flush(FConnection);
    }
    ~Display() { xcb_disconnect(FConnection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool Ok() const { return !xcb_connection_has_error(FConnection) && FPidAtom != XCB_ATOM_NONE; }

    // Forgets the events of earlier runs.
    void Drain() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection))
            std::free(event);
    }

    // The first top-level window that process `pid` maps, or nothing when the process ends first or
    // the timeout passes.
    std::optional<xcb_window_t> AwaitWindow(pid_t pid, std::int64_t deadline) {
        for (;;) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(FConnection)) {
                std::optional<xcb_window_t> mapped;
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                    const auto* map = reinterpret_cast<xcb_map_notify_event_t*>(event);
                    if (map->event == FRoot && !map->override_redirect) mapped = map->window;
                }
                std::free(event);
                if (mapped && OwnerPid(*mapped) == pid) return mapped;
            }
            if (xcb_connection_has_error(FConnection)) return std::nullopt;
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) return std::nullopt;
            const std::int64_t left = deadline - NowNs();
            if (left <= 0) return std::nullopt;
            pollfd descriptor{xcb_get_file_descriptor(FConnection), POLLIN, 0};
            ::poll(&descriptor, 1, static_cast<int>(std::min<std::int64_t>(left / 1'000'000 + 1, 100)));
        }
    }

    // Rows [top, top + height) of the window's pixels as the server holds them, or nothing when the
    // window is gone.
    std::optional<std::vector<std::uint8_t>> Grab(xcb_window_t window, std::uint16_t width, std::int16_t top,
                                                  std::uint16_t height) {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            FConnection,
            xcb_get_image(FConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, top, width, height, ~0u),
            nullptr);
        if (!reply) return std::nullopt;
        const std::uint8_t* data = xcb_get_image_data(reply);
        std::vector<std::uint8_t> pixels(data, data + xcb_get_image_data_length(reply));
        std::free(reply);
        return pixels;
    }

    std::optional<std::pair<std::uint16_t, std::uint16_t>> Size(xcb_window_t window) {
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(FConnection, xcb_get_geometry(FConnection, window), nullptr);
        if (!geometry) return std::nullopt;
        const std::pair<std::uint16_t, std::uint16_t> size{geometry->width, geometry->height};
        std::free(geometry);
        return size;
    }

private:
    pid_t OwnerPid(xcb_window_t window) {
        xcb_get_property_reply_t* property = xcb_get_property_reply(
            FConnection, xcb_get_property(FConnection, 0, window, FPidAtom, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        pid_t owner = 0;
        if (property && property->format == 32 && xcb_get_property_value_length(property) == 4) {
            std::uint32_t value = 0;
            std::memcpy(&value, xcb_get_property_value(property), sizeof value);
            owner = static_cast<pid_t>(value);
        }
        std::free(property);
        return owner;
    }

    xcb_connection_t* FConnection = nullptr;
    xcb_window_t FRoot = XCB_WINDOW_NONE;
    xcb_atom_t FPidAtom = XCB_ATOM_NONE;
};

struct Program {
    const char* Name;
    std::vector<std::string> Arguments;
    std::vector<std::uint8_t> Final;
    std::pair<std::uint16_t, std::uint16_t> FinalSize;
    std::vector<double> Mapped, Settled;
};

// Enough distinct pixel values for a picture rather than an empty window (32-bit pixels).
bool ShowsPicture(const std::vector<std::uint8_t>& pixels) {
    std::unordered_set<std::uint32_t> colours;
    for (std::size_t i = 0; i + 4 <= pixels.size() && colours.size() < MapColours; i += 4) {
        std::uint32_t pixel = 0;
        std::memcpy(&pixel, pixels.data() + i, 4);
        colours.insert(pixel & 0xffffffu);
    }
    return colours.size() >= MapColours;
}

pid_t Spawn(const Program& program) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // It prints nothing the driver needs, and its output must not mix into the driver's.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& argument : program.Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

void End(pid_t pid) {
    ::kill(pid, SIGTERM);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

struct GrabTimes {
    std::vector<double> Band, Whole;
};

// One run. Without a final picture yet, takes it (the whole window once it has held for QuietNs);
// otherwise records the times of mapping and of settling. False when the run failed.
bool RunOnce(Display& display, Program& program, GrabTimes& grabs) {
    display.Drain();
    const std::int64_t start = NowNs();
    const pid_t pid = Spawn(program);
    if (pid < 0) {
        std::fprintf(stderr, "%s: cannot start %s\n", program.Name, program.Arguments[0].c_str());
        return false;
    }
    const std::int64_t deadline = start + TimeoutNs;
    const std::optional<xcb_window_t> window = display.AwaitWindow(pid, deadline);
    const std::int64_t mapped = NowNs();
    const auto size = window ? display.Size(*window) : std::nullopt;
    if (!size) {
        std::fprintf(stderr, "%s: no window\n", program.Name);
        End(pid);
        return false;
    }
    const bool takeFinal = program.Final.empty();
    if (!takeFinal && *size != program.FinalSize) {
        std::fprintf(stderr, "%s: a window of another size than in the first run\n", program.Name);
        End(pid);
        return false;
    }
    const auto [width, height] = *size;
    // A band across the middle of the window, through the map: a few kilobytes read every poll,
    // where the whole window is hundreds. The whole window is read only while the band already
    // shows its final pixels, so the polling costs the server (and the 2 cores) little.
    const auto bandHeight = std::min<std::uint16_t>(BandRows, height);
    const auto bandTop = static_cast<std::int16_t>((height - bandHeight) / 2);
    const std::size_t rowBytes = takeFinal ? 0 : program.Final.size() / height;
    const auto finalBand = program.Final.begin() + static_cast<std::ptrdiff_t>(bandTop * rowBytes);

    std::vector<std::uint8_t> previous;
    std::int64_t firstEqual = -1, changed = mapped;
    bool ok = false, gone = false;
    for (std::int64_t next = NowNs(); !ok && !gone && NowNs() < deadline; next += PollNs) {
        // Behind by more than a poll (the machine was busy): grab at once, but without a burst.
        next = std::max(next, NowNs() - PollNs);
        SleepUntil(next);
        std::int64_t asked = NowNs();
        if (!takeFinal) {
            const auto band = display.Grab(*window, width, bandTop, bandHeight);
            grabs.Band.push_back(Ms(NowNs() - asked));
            if (!band) {
                gone = true;
                continue;
            }
            if (!std::equal(band->begin(), band->end(), finalBand,
                            finalBand + static_cast<std::ptrdiff_t>(band->size()))) {
                firstEqual = -1;
                continue;
            }
            asked = NowNs();
        }
        std::optional<std::vector<std::uint8_t>> pixels = display.Grab(*window, width, 0, height);
        const std::int64_t seen = NowNs();
        if (!takeFinal) grabs.Whole.push_back(Ms(seen - asked));
        if (!pixels) {
            gone = true;
        } else if (takeFinal) {
            if (*pixels != previous) {
                changed = seen;
                previous = std::move(*pixels);
            } else if (seen - changed >= QuietNs) {
                program.Final = std::move(*pixels);
                program.FinalSize = *size;
                ok = ShowsPicture(program.Final);
                if (!ok) {
                    std::fprintf(stderr, "%s: the window stays blank\n", program.Name);
                    break;
                }
            }
        } else if (*pixels != program.Final) {
            firstEqual = -1;
        } else if (firstEqual < 0) {
            firstEqual = seen;
        } else {
            program.Mapped.push_back(Ms(mapped - start));
            program.Settled.push_back(Ms(firstEqual - start));
            ok = true;
        }
    }
    if (!ok && !takeFinal) std::fprintf(stderr, "%s: never settled on its final picture\n", program.Name);
    End(pid);
    return ok;
}

// What a run may leave in the world folder: nothing beyond its two files.
bool WorldIsClean(const fs::path& world) {
    for (const fs::directory_entry& entry : fs::directory_iterator(world)) {
        const std::string name = entry.path().filename();
        if (name != "bigmap.jpg" && name != "mwmain.gdb") {
            std::fprintf(stderr, "left in the world folder: %s\n", name.c_str());
            return false;
        }
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s VIEWER MINIMAL [RUNS]\n", argv[0]);
        return 2;
    }
    const int runs = argc > 3 ? std::atoi(argv[3]) : 15;
    Program programs[2] = {{"viewer", {fs::absolute(argv[1])}, {}, {}, {}, {}},
                           {"minimal", {fs::absolute(argv[2]), "--stay"}, {}, {}, {}, {}}};

    Display display;
    if (!display.Ok()) {
        std::fprintf(stderr, "no X display (DISPLAY)\n");
        return 1;
    }
    char pattern[] = "/tmp/skarnel-settled-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path world = pattern;
    for (const char* name : {"bigmap.jpg", "mwmain.gdb"})
        fs::copy_file(fs::path(SKARNEL_SAMPLE_DIR) / name, world / name);
    fs::current_path(world);

    GrabTimes grabs;
    bool ok = RunOnce(display, programs[0], grabs) && RunOnce(display, programs[1], grabs);
    for (int run = 0; ok && run < runs; ++run)
        for (int k = 0; ok && k < 2; ++k)
            ok = RunOnce(display, programs[(run + k) % 2], grabs); // alternate which goes first
    ok = ok && WorldIsClean(world);
    fs::current_path("/");
    fs::remove_all(world);
    if (!ok) return 1;

    for (const Program& program : programs)
        std::printf("%s\tmapped=%.2f\tsettled=%.2f\n", program.Name, Median(program.Mapped),
                    Median(program.Settled));
    std::printf("poll\tinterval=%.2f\tband=%.3f\twhole=%.3f\n", Ms(PollNs), Median(grabs.Band),
                Median(grabs.Whole));
    const double minimal = Median(programs[1].Settled);
    std::printf("ratio\t%.2f\n", minimal > 0 ? Median(programs[0].Settled) / minimal : 0.0);
    return 0;
}
