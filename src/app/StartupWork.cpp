// TStartupWork: the window-free start-up steps on a thread of their own, each failure kept with the
// step that raises it.
#include "app/StartupWork.h"

#include "app/WorldFiles.h"

#include "locations/LocationReader.h"
#include "platform/Files.h"
#include "platform/TJPEGImage.h"
#include "platform/TempBitmapFile.h"
#include "platform/TextFile.h"
#include "view/Color.h"

#include <future>

namespace skarnel {

TPlacesRead ReadPlacesFile(const std::string& fileName) {
    TPlacesRead read;
    if (!FileExists(fileName)) return read;
    read.Outcome = TPlacesRead::TOutcome::Read;
    try {
        // A block at a time: memory stays the same whatever the file's size, and a file past the
        // limit (or one that reads on without end) stops with a message, as a bad number does.
        TBoundedFile file(fileName);
        TTextReader reader([&file](char* buffer, std::size_t size) { return file.Read(buffer, size); });
        ReadLocationDatabase(
            reader, [&read](const std::string& name) { read.Names.push_back(name); },
            [&read](Location&& place) {
                read.Places.push_back(std::make_unique<Location>(std::move(place)));
            });
    } catch (...) {
        read.Failure = std::current_exception();
    }
    return read;
}

namespace {

// A large map's level-0 picture meets fresh pages, and on a large map the kernel spent most of its
// time in the page faults. Its store is made, each page written once, on another thread while the
// map decodes; a store that cannot be had is left to the level-0 step, which raises its own failure.
// Below the floor a thread costs more than it saves; the ceiling bounds what a header that claims a
// vast picture, and then fails to decode, can make the program hold for nothing.
constexpr std::size_t PreparedLevelZeroFloor = std::size_t{8} << 20;
constexpr std::size_t PreparedLevelZeroCeiling = std::size_t{64} << 20;

std::future<TBitmap> PrepareLevelZeroStore(const TJPEGImage& jpeg) {
    const int width = ScaledExtent(jpeg.Width(), DefaultZoomFactors[0]);
    const int height = ScaledExtent(jpeg.Height(), DefaultZoomFactors[0]);
    if (width <= 0 || height <= 0) return {};
    const std::size_t bytes =
        TBitmap::StrideFor(width, jpeg.OutputFormat()) * static_cast<std::size_t>(height);
    if (bytes < PreparedLevelZeroFloor || bytes > PreparedLevelZeroCeiling) return {};
    return TBitmap::WithTouchedStoreAhead(bytes);
}

} // namespace

TStartupWork::TStartupWork(int screenBitsPerPixel)
    : FScreenBitsPerPixel(screenBitsPerPixel), FScratchParent(DefaultScratchParent()) {
    FThread = std::thread([this] { Run(); });
}

TStartupWork::~TStartupWork() {
    Wait();
}

bool TStartupWork::SuitsScreen(int screenBitsPerPixel) const {
    return (screenBitsPerPixel <= 8) == (FScreenBitsPerPixel <= 8);
}

void TStartupWork::Wait() {
    if (FThread.joinable()) FThread.join();
}

void TStartupWork::RaiseAt(TStep step) const {
    if (FFailure && FStoppedAt == step) std::rethrow_exception(FFailure);
}

void TStartupWork::Run() noexcept {
    try {
        RunSteps();
    } catch (...) {
        FFailure = std::current_exception();
    }
    FStoppedAt = FStep;
}

void TStartupWork::RunSteps() {
    FStep = TStep::FindMap;
    if (!FileExists(MapFileName)) return;
    FStep = TStep::ReadHeader;
    TJPEGImage jpeg(FScreenBitsPerPixel);
    jpeg.LoadFromFile(MapFileName);
    std::future<TBitmap> levelZeroStore = PrepareLevelZeroStore(jpeg);
    FStep = TStep::Decode;
    jpeg.Decode(Map);
    jpeg.Clear();
    FStep = TStep::WriteTemporary;
    {
        TTempBitmapFile temporary(Map, ".", FScratchParent);
        FStep = TStep::ReadTemporary;
        // Read back over the decoded map: the same pages, already mapped, take the same pixels.
        temporary.Load(Map);
    } // the temporary file is deleted here
    FStep = TStep::LevelZero;
    if (levelZeroStore.valid()) LevelZero.TakeStore(levelZeroStore.get());
    ResampleBitmap(Map, LevelZero, 0, Map.PixelFormat());
    FStep = TStep::ReadPlaces;
    Places = ReadPlacesFile(DatabaseFileName);
    FStep = TStep::Done;
}

} // namespace skarnel
