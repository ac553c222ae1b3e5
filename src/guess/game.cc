#include "guess/game.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include <holtrane/bulletins/top_ten.h>
#include <holtrane/core/error_trap.h>
#include <holtrane/errors/activity_log.h>
#include <holtrane/portable/text.h>
#include <holtrane/terminal/boxes.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>
#include <holtrane/terminal/prompts.h>

namespace holtrane {

namespace {

// The location number the error log names for the game's own steps.
constexpr int kGameLocation = 1001;

constexpr std::string_view kTitleLine = "|The Vendle Guessing Game| by the Vendle-Mail team";
constexpr int kPromptRow = 12;
constexpr int kHintRow = 14;
constexpr int kScoreRow = 16;
// Wide enough to cover the longest prompt or hint with its answer.
constexpr std::size_t kRowWidth = 60;

// Text in the given colour on black at a row and column, with a line end.
void Say(Door& door, std::string_view text, Color colour, int row, int col) {
  ColorPrint(door, text, colour, Color::kBlack,
             PrintOptions{.row = row, .col = col, .line_end = true});
}

// Blanks a row of the play area, so that a shorter text leaves nothing of
// the one before.
void BlankRow(Door& door, int row) {
  ColorPrint(door, std::string(kRowWidth, ' '), Color::kLightGray, Color::kBlack,
             PrintOptions{.row = row, .col = 1});
}

void Greet(Door& door) {
  ClearScreen(door);
  ColorPrint(door, kTitleLine, Color::kLightGray, Color::kBlack,
             PrintOptions{.row = 2, .line_end = true, .centre = true});
  DrawBox(door, {.area = {4, 10, 10, 70},
                 .frame = Frame::kDouble,
                 .border = {Color::kLightGray, Color::kBlue},
                 .shadow = true,
                 .title = "Hello " + door.caller().FirstName});
  Say(door, "I'm thinking of a number from {1 to 100{.", Color::kLightGray, 6, 14);
  Say(door, "Find it in one guess for }100} points;", Color::kLightGray, 7, 14);
  Say(door, "each guess after the first takes 10 off.", Color::kLightGray, 8, 14);
}

// Takes guesses until the caller finds `secret`; returns how many it took.
// An answer that is not a number from 1 to 100 does not count.
int PlayGame(Door& door, int secret) {
  for (int guesses = 1;;) {
    BlankRow(door, kPromptRow);
    std::string prompt = "Guess number ";
    prompt += std::to_string(guesses) + ": ";
    ColorPrint(door, prompt, Color::kYellow, Color::kBlack,
               PrintOptions{.row = kPromptRow, .col = 5});
    const int guess = ParseGuess(GetInput(door, 4, 0, Color::kWhite, Color::kBlack));
    if (guess == secret) return guesses;
    BlankRow(door, kHintRow);
    if (guess == 0) {
      Say(door, "A number from 1 to 100, please.", Color::kLightRed, kHintRow, 5);
      continue;
    }
    ++guesses;
    const std::string number = std::to_string(guess);
    if (guess < secret) {
      Say(door, "Higher than " + number + "!", Color::kLightGreen, kHintRow, 5);
    } else {
      Say(door, "Lower than " + number + "!", Color::kLightMagenta, kHintRow, 5);
    }
  }
}

}  // namespace

std::string ScoreFileBaseFrom(const std::vector<std::string>& configuration) {
  const std::string base = configuration.size() >= 2 ? Trim(configuration[1]) : std::string();
  return base.empty() ? std::string(kDefaultScoreFileBase) : base;
}

int SecretNumber(const Clock& clock) {
  auto x = static_cast<std::uint64_t>(std::fabs(clock.Monotonic()) * 1e6);
  // The splitmix64 mix: neighbouring microseconds give unrelated numbers.
  x += 0x9e3779b97f4a7c15u;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9u;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebu;
  x ^= x >> 31;
  return static_cast<int>(x % 100) + 1;
}

int GuessScore(int guesses) { return guesses <= 10 ? 110 - 10 * std::max(guesses, 1) : 1; }

int ParseGuess(std::string_view text) {
  const std::string digits = Trim(text);
  if (digits.empty() || digits.size() > 3) return 0;
  int value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
  }
  return value <= 100 ? value : 0;
}

std::string GuessVisit(Door& door) {
  UseScoreFile(door, ScoreFileBaseFrom(door.configuration));
  const int secret = SecretNumber(door.os.clock);
  int score = 0;
  WithHandleError(door, kGameLocation, [&] {
    DetectAnsi(door);
    Greet(door);
    const int guesses = PlayGame(door, secret);
    score = GuessScore(guesses);
    BlankRow(door, kHintRow);
    std::string found = "}";
    found += std::to_string(secret) + "} it is: found in " + std::to_string(guesses);
    found += guesses == 1 ? " guess!" : " guesses!";
    Say(door, found, Color::kLightGreen, kHintRow, 5);
    std::string score_line = "Your score: {";
    score_line += std::to_string(score) + "{";
    Say(door, score_line, Color::kYellow, kScoreRow, 5);
    PausePrompt(door);
  });
  UpdateTopTenBest(door, score);
  LogActivity(door, "scored " + std::to_string(score) + " in the guessing game");
  ShowTopTen(door, "Y");
  return "Y";
}

}  // namespace holtrane
