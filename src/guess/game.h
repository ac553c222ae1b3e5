#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/frame/run_door.h>
#include <holtrane/portable/clock.h>

namespace holtrane {

// The guessing game: the caller finds a number from 1 to 100 with "higher"
// and "lower" hints; fewer guesses score more on the door's top-ten list.
inline constexpr DoorDescription kGuessDoor{
    .program = "vendle-guess",
    .title = "The Vendle Guessing Game",
    .version = VENDLE_VERSION,
    .usage =
        "CONFIG-PATH [/D]\n"
        "The Vendle Guessing Game: a number-guessing door with a top-ten list,\n"
        "run by the BBS.\n"
        "\n"
        "Arguments:\n"
        "  CONFIG-PATH       the door's configuration file (a DOS or Unix path)\n"
        "  /D                the serial interrupt line, one character\n",
    .idle_limit = 240,
};

// The score file's base name when the configuration names none.
inline constexpr std::string_view kDefaultScoreFileBase = "GUESS";

// The game's visit: greets the caller, plays one game, enters the score
// with UpdateTopTenBest, offers the top-ten list and returns "Y".
std::string GuessVisit(Door& door);

// The score file's base name: configuration line 6 (the second of the
// lines from 5 on), trimmed; kDefaultScoreFileBase when it is missing or
// blank. Line 5 is the mail-box door's, so one file can serve both doors.
std::string ScoreFileBaseFrom(const std::vector<std::string>& configuration);

// The number to guess, 1 to 100, drawn from the clock's monotonic count to
// the microsecond.
int SecretNumber(const Clock& clock);

// The score of a game won in `guesses` guesses: 100 for one, 10 less for
// each more, never below 1.
int GuessScore(int guesses);

// A guess as the caller typed it: 1 to 100, or 0 when it is not one.
int ParseGuess(std::string_view text);

}  // namespace holtrane
