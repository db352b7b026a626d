// The reload's bookkeeping: which saves a reading reads, when one starts, stops or is dropped, and
// what a reading that could not be shown leaves owed until when.
#include "world/ReloadBook.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace skarnel {
namespace {

using TNext = TReloadBook::TNext;
using TOutcome = TReloadBook::TOutcome;

// A word other than the three tested, such as "none", leaves both flags false, which the book is
// expected to treat as a change of nothing.
TWorldChange ChangeOf(const std::string& what) {
    return {.Map = what == "map" || what == "both", .Places = what == "places" || what == "both"};
}

// Turns a change back into the word ChangeOf reads. Both flags are tested together first, since
// the single tests below would name a change of both "map".
std::string NameOf(TWorldChange change) {
    if (change.Map && change.Places) return "both";
    if (change.Map) return "map";
    if (change.Places) return "places";
    return "none";
}

std::string NameOf(TNext next) {
    switch (next) {
    case TNext::Nothing:
        return "nothing";
    case TNext::Start:
        return "start";
    case TNext::StopRunning:
        return "stop";
    }
    // Reached only by a value without a case above. No table row expects "?", so such a value
    // fails its step.
    return "?";
}

// "shown" has no test of its own: it is the fallback, so a word not listed here also means Shown.
TOutcome OutcomeOf(const std::string& what) {
    if (what == "failed") return TOutcome::Failed;
    if (what == "unfinished") return TOutcome::Unfinished;
    if (what == "level") return TOutcome::RefusedAtLevel;
    return TOutcome::Shown;
}

// One step: an event with its argument, and what the book answers ("" for none).
struct Step {
    std::string Event;
    // Empty for events that take none. For "startup" only "whole" counts as complete; "partly"
    // stands for every other word.
    std::string Argument;
    std::string Answer;
};

// What the book answers to each step: the next action, what a reading reads, whether an ended
// reading's results are taken.
std::string Answer(TReloadBook& book, const Step& step) {
    if (step.Event == "want") return NameOf(book.Want(ChangeOf(step.Argument)));
    if (step.Event == "startup") return NameOf(book.StartupEnded(step.Argument == "whole"));
    if (step.Event == "begin") return NameOf(book.Begin());
    // A false result means the reading was stopped and its results must not be taken. The tables
    // then go on with "begin", which reads the old and the new change together.
    if (step.Event == "end") return book.Ended() ? "take" : "again";
    if (step.Event == "taken") {
        book.Taken(OutcomeOf(step.Argument));
        return "";
    }
    if (step.Event == "owed") return NameOf(book.ReadOwed());
    if (step.Event == "level") return NameOf(book.LevelChanged());
    // Matches no expected answer, so a misspelt event fails its step instead of being passed over.
    return "unknown event " + step.Event;
}

struct Case {
    const char* Name;
    std::vector<Step> Steps;
};

// Each case on a book of its own, step by step.
void RunCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TReloadBook book;
        int i = 0;
        for (const Step& step : c.Steps) {
            // A mismatch does not end the case, and later steps go on with the same book. Look at
            // the first failing step before the ones after it, which may only follow from it.
            EXPECT_EQ(Answer(book, step), step.Answer)
                << "step " << i << ": " << step.Event << ' ' << step.Argument;
            ++i;
        }
    }
}

// Want answers with an action, and Begin alone says what is read. In the longest case "map" is
// running when "places" arrives: the answer is stop, and stop again for a repeated save, until
// Ended refuses the results and Begin returns both.
TEST(ReloadBook, WhatIsReadAndWhen) {
    RunCases({
        {"a save during the start-up is read once it has ended",
         {{"want", "map", "nothing"}, {"startup", "whole", "start"}, {"begin", "", "map"}}},
        {"a start-up that did not show the world whole owes all of it",
         {{"startup", "partly", "nothing"}, {"want", "places", "start"}, {"begin", "", "both"}}},
        {"a whole start-up owes nothing",
         {{"startup", "whole", "nothing"}, {"want", "places", "start"}, {"begin", "", "places"}}},
        {"the last save wins: the reading stops, its results are dropped, both are read",
         {{"startup", "whole", "nothing"},
          {"want", "map", "start"},
          {"begin", "", "map"},
          {"want", "places", "stop"},
          {"want", "places", "stop"},
          {"end", "", "again"},
          {"begin", "", "both"},
          {"end", "", "take"},
          {"taken", "shown", ""},
          {"owed", "", "nothing"}}},
        {"a change of nothing starts nothing",
         {{"startup", "whole", "nothing"}, {"want", "none", "nothing"}, {"owed", "", "nothing"}}},
    });
}

// Each outcome has its own trigger. A failed reading ignores a level change and waits for the next
// Want, an unfinished one is started by ReadOwed, and one refused at a level by LevelChanged. Once
// a reading is shown, the same trigger answers nothing.
TEST(ReloadBook, WhatIsOwedAndUntilWhen) {
    RunCases({
        {"a failed reading is owed until the next save, which reads it with the save",
         {{"startup", "whole", "nothing"},
          {"want", "map", "start"},
          {"begin", "", "map"},
          {"end", "", "take"},
          {"taken", "failed", ""},
          {"level", "", "nothing"},
          {"want", "places", "start"},
          {"begin", "", "both"}}},
        {"an unfinished save is read again when asked (after the quiet period)",
         {{"startup", "whole", "nothing"},
          {"want", "places", "start"},
          {"begin", "", "places"},
          {"end", "", "take"},
          {"taken", "unfinished", ""},
          {"owed", "", "start"},
          {"begin", "", "places"},
          {"end", "", "take"},
          {"taken", "shown", ""},
          {"owed", "", "nothing"}}},
        {"a map refused at a level is read again at another level, and only then",
         {{"startup", "whole", "nothing"},
          {"want", "map", "start"},
          {"begin", "", "map"},
          {"end", "", "take"},
          {"taken", "level", ""},
          {"level", "", "start"},
          {"begin", "", "map"},
          {"end", "", "take"},
          {"taken", "shown", ""},
          {"level", "", "nothing"}}},
        {"a level change while the reading runs leaves it: it is shown at the level of its end",
         {{"startup", "whole", "nothing"},
          {"want", "map", "start"},
          {"begin", "", "map"},
          {"end", "", "take"},
          {"taken", "level", ""},
          {"level", "", "start"},
          {"begin", "", "map"},
          {"level", "", "nothing"},
          {"end", "", "take"}}},
    });
}

TEST(ReloadBook, RunningFromBeginToEnd) {
    TReloadBook book;
    // Needed before Want: until the start-up has ended, a save is only remembered and nothing is
    // started.
    book.StartupEnded(true);
    EXPECT_FALSE(book.Running());
    book.Want({.Map = true});
    EXPECT_EQ(NameOf(book.Begin()), "map");
    EXPECT_TRUE(book.Running());
    // Ended both reports whether the results count and ends the running state, so Running has to
    // be asked again after it.
    EXPECT_TRUE(book.Ended());
    EXPECT_FALSE(book.Running());
}

} // namespace
} // namespace skarnel
