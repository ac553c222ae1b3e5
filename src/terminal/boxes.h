// Frames on both screens: a box (its rectangle, frame style, colours, an
// optional fill and shadow, a title) and a line that joins the frames it
// crosses; big 8 by 8 letters on the local screen.
#pragma once

#include <optional>
#include <string>

#include <holtrane/core/door.h>
#include <holtrane/portable/cxx20.h>
#include <holtrane/terminal/color.h>

namespace holtrane {

// A rectangle of the screen: rows top..bottom and columns left..right,
// counted from 1, both ends included.
struct Rect {
  int top = 1;
  int left = 1;
  int bottom = 1;
  int right = 1;
};

// A box's frame lines, in code page 437.
enum class Frame {
  kSingle = 1,        // single lines all round
  kDouble,            // double lines all round
  kDoubleVertical,    // double sides, single top and bottom
  kDoubleHorizontal,  // double top and bottom, single sides
  kBlanks,            // blanks where the lines would be
};

// What fills a box's inside.
struct BoxFill {
  ColorPair colors = {};
  char character = ' ';
};

// A box to draw: everything but `area` may be left as it is.
struct Box {
  Rect area = {};  // the frame's rows and columns
  Frame frame = Frame::kSingle;
  ColorPair border = {};                       // the frame's and the title's colours
  std::optional<BoxFill> fill = std::nullopt;  // none: the inside is left as it is
  bool shadow = false;                         // a drop shadow right of and below the frame
  std::string title = {};                      // centred in the top border; none when empty
};

// Draws a framed box on both sides, each row with ColorPrint (so a light
// grey frame shows bright white): its title is cut to the inner width when
// too long; the shadow, two columns right and one row below, shows the
// characters the local screen holds there, darkened. With a fill the local
// screen is left in the fill's colours.
void DrawBox(Door& door, const Box& box);

// Which way a Line runs.
enum class Direction : char {
  kHorizontal = 'H',  // rightwards from its start
  kVertical = 'V',    // downwards from its start
};

// The end characters of a line: none, or junctions with the frame it ends
// on.
enum class LineEnds {
  kOpen,
  kOnSingleFrame,
  kOnDoubleFrame,
};

// A line to draw: its start (row 1-22, column 1-80), its length in cells,
// its way, single or double, its ends and its colours.
struct Line {
  int row = 1;  // where it starts
  int col = 1;
  int length = 2;
  Direction direction = Direction::kHorizontal;
  bool double_line = false;
  LineEnds ends = LineEnds::kOpen;
  ColorPair colors = {};
};

// Draws a line that joins the frame lines it crosses on the local screen,
// and puts the tracked cursor back (a ColorPrint of nothing there, white
// on black). Returns the line as drawn: its start clamped to rows 1 to 22
// and columns 1 to 80, its length at least 2, then cut to stop short of
// column 80 and row 23 (a line from column 80 draws nothing). A direction
// off the enum shows a blinking message on a line of its own instead.
Line DrawLine(Door& door, Line line);

// Draws `text` in 8 by 8 letters on the local screen only, its top left
// corner at row, col, each set pixel a `fill` character (its first; code 219
// when empty) in `colors` as they are; pixels off the screen are dropped.
// The cursor and the screen's colour stay as they were.
void BigText(Door& door, const std::string& text, const std::string& fill, int row, int col,
             ColorPair colors);

}  // namespace holtrane
