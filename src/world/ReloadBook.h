// What the window's reload has to read and when: the saves wanted since the last reading began,
// the reading under way, and what the world shown lacks of the disk's (owed) with the reason, which
// decides when it is read again. The decisions only; the reading and its end are app/WorldReload's.
#pragma once

#include "world/WorldChange.h"

namespace skarnel {

// A change of the two files joined with another, and whether it names any.
TWorldChange Joined(TWorldChange a, TWorldChange b);
bool Any(TWorldChange change);

class TReloadBook {
public:
    // What the reload must do now.
    enum class TNext {
        Nothing,
        Start,      // begin a reading (Begin says of what)
        StopRunning // tell the reading under way to stop: its end then starts the next one
    };
    // How a reading ended, as the window took it.
    enum class TOutcome {
        Shown,          // the world shown is the disk's
        Failed,         // a file cannot be read as it is: read again at its next save
        Unfinished,     // a save was under way while it was read: read again after a quiet period
        RefusedAtLevel, // the new map cannot be shown at the level shown: read again at another
    };

    // A settled save of what `change` names (none: only what is owed or wanted already).
    TNext Want(TWorldChange change);
    // The start-up has ended, well (`whole`: the world shown is the disk's) or not; until then
    // nothing is read, and a save is kept for this moment.
    TNext StartupEnded(bool whole);
    // The reading begins: what it reads (the saves wanted, with what is owed), no longer wanted.
    TWorldChange Begin();
    // The reading has ended: whether its results may be taken (false: a later save came
    // meanwhile, the results are dropped and the next reading must start).
    bool Ended();
    // The taken results' outcome, which decides what is owed.
    void Taken(TOutcome outcome);
    // What is owed is read now (after the quiet period of an unfinished save).
    TNext ReadOwed();
    // The window shows another level: a map refused at the old one is read again.
    TNext LevelChanged();

    bool Running() const { return FRunning; }
    TWorldChange Reading() const { return FReading; }
    TWorldChange Owed() const { return FOwed; }
    TOutcome OwedFor() const { return FOwedFor; }

private:
    TWorldChange FWanted;
    TWorldChange FReading;
    // Everything until the start-up has read the world well.
    TWorldChange FOwed{.Map = true, .Places = true};
    TOutcome FOwedFor = TOutcome::Failed;
    bool FRunning = false;
    bool FStarted = false;
};

} // namespace skarnel
