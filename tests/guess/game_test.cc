/*
 * Checks the guessing game from its small rules up to a whole visit. Scoring, reading a guess,
 * choosing the score file and drawing the secret number are tested alone, with plain values or a
 * fake clock. The last test then plays a game over a fake line: it works out the secret beforehand
 * from the same clock, types the answers when the first prompt appears, and looks for the results
 * in the sent text, on the screen and in the score files.
 */
#include "guess/game.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

// The cases fit 110 - 10 * guesses with a floor of 1: ten guesses give 10, and eleven would give 0
// but still score 1.
TEST(GuessScore, FewerGuessesScoreMore) {
  const std::pair<int, int> cases[] = {{1, 100}, {2, 90}, {7, 40}, {10, 10}, {11, 1}, {500, 1}};
  for (const auto& [guesses, score] : cases) EXPECT_EQ(GuessScore(guesses), score) << guesses;
}

// 0 stands for a refused guess, which is free for that use because no valid guess is 0. Blanks
// around the number and leading zeros are accepted.
TEST(ParseGuess, NumbersFromOneToAHundredOnly) {
  const std::pair<const char*, int> cases[] = {
      {"50", 50}, {" 7 ", 7}, {"100", 100}, {"050", 50}, {"1", 1},  {"0", 0},
      {"101", 0}, {"999", 0}, {"", 0},      {"abc", 0},  {"5x", 0}, {"-5", 0},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(ParseGuess(text), value) << text;
}

TEST(ScoreFileBaseFrom, ConfigurationLineSixElseTheDefault) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{}, "GUESS"},
      {{"N"}, "GUESS"},
      {{"N", "   "}, "GUESS"},
      {{"N", "  C:\\BBS\\SCORES  "}, "C:\\BBS\\SCORES"},
      {{"", "/srv/bbs/guess", "more"}, "/srv/bbs/guess"},
  };
  for (const auto& [lines, base] : cases) EXPECT_EQ(ScoreFileBaseFrom(lines), base);
}

// Every number comes up, and only those from 1 to 100, as the clock moves on
// by microseconds.
TEST(SecretNumber, DrawnFromTheClock) {
  testing::FakeClock clock;
  std::set<int> drawn;
  for (int step = 0; step < 5000; ++step) {
    // 5000 steps of a microsecond cover just 5 ms, so the draw has to depend on the finest digits
    // of the clock.
    clock.monotonic = 1000.0 + step * 1e-6;
    const int number = SecretNumber(clock);
    ASSERT_GE(number, 1);
    ASSERT_LE(number, 100);
    drawn.insert(number);
  }
  // Together with the range checks in the loop, 100 different values mean that each number from 1
  // to 100 came up.
  EXPECT_EQ(drawn.size(), 100u);
}

// A whole game on the fakes: a guess too low, one too high, one that is no
// number, the right one; the score on the list and the list shown.
TEST(GuessVisit, FromTheGreetingToTheTopTenList) {
  FakeDoor fake;
  fake.MakeRemoteAnsiCall();
  DoorState& s = StateOf(fake.door);
  s.DoorTitle = "The Vendle Guessing Game";
  s.ConnectSpeed = "2400";
  s.IdleLimit = 240;
  s.CallerName = "MARY TESTER";
  s.FirstName = "MARY";
  fake.door.configuration = {"N", "C:\\GAMES\\GUESS"};
  fake.files.MakeDir("GAMES");
  // Gives the number the visit will draw only as long as the clock reads the same when the visit
  // draws it.
  const int secret = SecretNumber(fake.clock);

  std::string keys;
  std::vector<std::string> hints;
  // Starts at 1 for the right guess. A secret from 2 to 99 makes it 3, for a score of 80; at 1 or
  // 100 one wrong guess falls away, since it would be out of range, and the score is 90.
  int guesses = 1;
  if (secret > 1) {
    keys += std::to_string(secret - 1) + "\r";
    hints.push_back("Higher than " + std::to_string(secret - 1) + "!");
    ++guesses;
  }
  if (secret < 100) {
    keys += std::to_string(secret + 1) + "\r";
    hints.push_back("Lower than " + std::to_string(secret + 1) + "!");
    ++guesses;
  }
  // "abc" is answered with a hint but not counted, so `guesses` stays as it is.
  keys += "abc\r" + std::to_string(secret) + "\r";
  hints.push_back("A number from 1 to 100, please.");
  // The pause after the score, yes to the list, the pause after the list.
  keys += "\ry\r";
  bool typed = false;
  // Types the keys only once the first prompt is out, so that nothing before it can take them, and
  // only once even if that prompt is sent again.
  fake.line.on_send = [&](std::string_view bytes) {
    if (!typed && bytes.find("Guess number 1: ") != std::string_view::npos) {
      typed = true;
      fake.line.Type(keys);
    }
  };

  EXPECT_EQ(GuessVisit(fake.door), "Y");
  const std::string& sent = fake.line.sent;
  for (const auto& hint : hints) EXPECT_NE(sent.find(hint), std::string::npos) << hint;
  EXPECT_NE(sent.find("Guess number " + std::to_string(guesses) + ": "), std::string::npos);
  const int score = GuessScore(guesses);
  EXPECT_NE(sent.find("Your score: "), std::string::npos);
  EXPECT_NE(sent.find(std::to_string(score)), std::string::npos);

  // The list is compared up to " 0 ,", the first entry without a score. A score such as 80 is
  // written " 80 ," and does not match that text.
  const std::string list = fake.files.Contents("/GAMES/GUESS.BUL");
  EXPECT_EQ(list.substr(0, list.find(" 0 ,")),
            "C:\\GAMES\\GUESS.BLT\r\n " + std::to_string(score) + " ,MARY TESTER\r\n");
  EXPECT_TRUE(fake.files.Exists("/GAMES/GUESSG.BLT"));
  EXPECT_NE(sent.find("The Vendle Guessing Game Top Ten Scores"), std::string::npos);
  EXPECT_EQ(fake.Row(4, 11, 25), " 1. MARY TESTER");
  EXPECT_FALSE(fake.files.Exists("HOLTRANE.ERR"));
}

}  // namespace
}  // namespace holtrane
