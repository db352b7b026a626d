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

#include <algorithm>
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

TStartupWork::TStartupWork(int screenBitsPerPixel) : FScreenBitsPerPixel(screenBitsPerPixel) {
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
    FStep = TStep::Decode;
    jpeg.Decode(Map);
    jpeg.Clear();
    FStep = TStep::WriteTemporary;
    {
        TTempBitmapFile temporary(Map);
        FStep = TStep::ReadTemporary;
        // Read back over the decoded map: the same pages, already mapped, take the same pixels.
        temporary.Load(Map);
    } // the temporary file is deleted here
    FStep = TStep::LevelZero;
    const TPictureSize levelZero = LevelPictureSize(Map, 0);
    ResampleRect(
        Map, LevelZero, 0, Map.PixelFormat(),
        {0, 0, std::min(levelZero.Width, LevelZeroWidth), std::min(levelZero.Height, LevelZeroHeight)});
    FStep = TStep::ReadPlaces;
    Places = ReadPlacesFile(DatabaseFileName);
    FStep = TStep::Done;
}

} // namespace skarnel
