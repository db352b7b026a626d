// The reload's bookkeeping.
#include "world/ReloadBook.h"

namespace skarnel {

TWorldChange Joined(TWorldChange a, TWorldChange b) {
    return {.Map = a.Map || b.Map, .Places = a.Places || b.Places};
}

bool Any(TWorldChange change) {
    return change.Map || change.Places;
}

TReloadBook::TNext TReloadBook::Want(TWorldChange change) {
    FWanted = Joined(FWanted, change);
    // Before the start-up has ended, its own work reads the files.
    if (!Any(FWanted) || !FStarted) return TNext::Nothing;
    // The last save wins: the reading under way stops at its next check and the next one reads
    // what both saves changed.
    return FRunning ? TNext::StopRunning : TNext::Start;
}

TReloadBook::TNext TReloadBook::StartupEnded(bool whole) {
    FStarted = true;
    if (whole) FOwed = {};
    return Want({});
}

TWorldChange TReloadBook::Begin() {
    FReading = Joined(FWanted, FOwed);
    FWanted = {};
    FRunning = true;
    return FReading;
}

bool TReloadBook::Ended() {
    FRunning = false;
    if (!Any(FWanted)) return true;
    // One map read at a time: what this reading read is dropped, and read again with the save.
    FWanted = Joined(FWanted, FReading);
    return false;
}

void TReloadBook::Taken(TOutcome outcome) {
    FOwed = outcome == TOutcome::Shown ? TWorldChange{} : FReading;
    FOwedFor = outcome;
}

TReloadBook::TNext TReloadBook::ReadOwed() {
    return Want(FOwed);
}

TReloadBook::TNext TReloadBook::LevelChanged() {
    // A reading under way is shown at the level of its end.
    if (FRunning || !Any(FOwed) || FOwedFor != TOutcome::RefusedAtLevel) return TNext::Nothing;
    return Want(FOwed);
}

} // namespace skarnel
