// The top-ten bulletin: a door that scores its callers enters each score
// and shows the list; the score file and the two bulletins it publishes.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>

namespace holtrane {

// The top-ten list of a door that scores its callers, kept in the score file
// ScoreFileBase + ".BUL" (line 1 the plain bulletin's name, then ten lines
// "score,name", best first) and published as two bulletins: the plain one
// named on line 1 and its ANSI twin (AnsiBulletinName). A missing score
// file, or one shorter than 10 bytes, starts anew: ScoreFileBase + ".BLT"
// and ten entries "0,NO NAME".
//
// The updates hold an advisory lock on ScoreFileBase + ".LCK" from reading
// the score file to the last rename, so doors of several nodes never lose
// each other's scores, and each of the three files is replaced atomically;
// when one of them cannot be, the others are left as they were, so the
// list and its bulletins agree. Failures go to the framework's error trap.
//
// Names are one caller's text that others see: the list keeps and shows
// them with every control byte as '?', also names a file already held, and
// the display shows the bulletin's lines so. A caller named more than once
// keeps the first (highest) entry; the others go.

// Enters CallerName's score, keeping each caller's best: a caller already
// on the list moves only for a higher score; a newcomer enters above the
// first lower score (below equal ones), and the tenth entry drops off. The
// three files are rewritten with a new date line even when nothing moved.
void UpdateTopTenBest(Door& door, double score);

// The top-ten keeps its list under `base` (ScoreFileBase): `base` + ".BUL"
// and its lock, the bulletins the score file names. A door names it before
// its first update or showing.
void UseScoreFile(Door& door, std::string base);

// Enters CallerName's score, keeping each caller's latest: a caller on the
// list takes the new score, higher or lower; a newcomer replaces the tenth
// entry when above it. The list is then sorted best first, equal scores
// keeping their order, and the three files rewritten.
void UpdateTopTenLatest(Door& door, double score);

// Clears the screen and shows the plain bulletin to the caller, then a
// pause prompt, after asking first when `ask` is "Y" (any case); an answer
// of N shows nothing. Without a list to show (a
// score file shorter than 10 bytes, which is deleted, or no score file and
// no update in this visit) the caller is told so.
void ShowTopTen(Door& door, std::string_view ask);

// One entry of the list: a score and the name it is listed under.
struct TopTenEntry {
  double score = 0;
  std::string name;

  bool operator==(const TopTenEntry&) const = default;
};

// The title the bulletins open with: the door's own (SetTopTenHeading),
// else DoorTitle + " Top Ten Scores".
std::string TopTenHeading(const Door& door);

// Titles the bulletins `heading` from the next rewrite on ("" gives the
// title back to DoorTitle + " Top Ten Scores").
void SetTopTenHeading(Door& door, std::string heading);

// The list as the score file holds it, best first: ten entries (a missing
// score file, or one shorter than 10 bytes, gives ten of 0, "NO NAME").
// The files are replaced whole, so no lock is needed to read them.
std::vector<TopTenEntry> TopTenEntries(Door& door);

// Replaces the list with `entries`, in the order given (the first ten;
// fewer are filled up with 0, "NO NAME"), each name kept as the list keeps
// names, and rewrites the score file and both bulletins under the lock, as
// the updates do: for a door that keeps its list by a rule of its own.
void SetTopTenEntries(Door& door, std::span<const TopTenEntry> entries);

// The ANSI bulletin's name: "G" put in before the extension of the plain
// bulletin's file name, the directory kept. TOPTEN.BLT gives TOPTENG.BLT,
// TOPSCORE.BLT (the dot ninth) TOPSCORG.BLT; without a dot, names of 8 or
// more characters keep their first 7 before the "G".
std::string AnsiBulletinName(std::string_view bulletin_name);

}  // namespace holtrane
