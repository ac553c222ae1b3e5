// screen-png: draws terminal screens, as `tmux capture-pane -e -p` gives
// them, into one PNG image, two side by side to a row, each under its
// caption, for the README's picture (scripts/screenshot makes it).
//
//   screen-png OUT.PNG CAPTION SCREEN-FILE [CAPTION SCREEN-FILE]...
//
// A cell is 8 by 16 pixels: the door's own 8 by 8 font, each row drawn
// twice, for printable ASCII; box-drawing and block characters are drawn
// as lines and shades; the 16 colours are those of a PC's text mode.

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <holtrane/portable/glyph_font.h>

namespace {

// Turns captured text with colour sequences into pixels in three stages. ReadScreen feeds each
// line through one Pen and stores finished colours in Cells, so nothing after it knows about
// escape sequences. main then sizes a single Image from the largest screen, which is why all the
// screens are read before any is drawn. DrawCell paints a cell through Image's clipped Set and
// Fill, picking box lines, blocks, shades or a font glyph by character. WritePng comes last and
// packs the pixels into the file with zlib.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;
constexpr int kMargin = 16;
// The caption's text takes the top 16 of these pixels, which leaves 8 between it and the screen.
constexpr int kCaptionHeight = 24;

struct Rgb {
  std::uint8_t r, g, b;
};

// The ANSI colour order: black, red, green, yellow (brown), blue, magenta,
// cyan, white; then their bright forms.
constexpr std::array<Rgb, 16> kPalette = {{{0, 0, 0},
                                           {170, 0, 0},
                                           {0, 170, 0},
                                           {170, 85, 0},
                                           {0, 0, 170},
                                           {170, 0, 170},
                                           {0, 170, 170},
                                           {170, 170, 170},
                                           {85, 85, 85},
                                           {255, 85, 85},
                                           {85, 255, 85},
                                           {255, 255, 85},
                                           {85, 85, 255},
                                           {255, 85, 255},
                                           {85, 255, 255},
                                           {255, 255, 255}}};
constexpr Rgb kBackdrop = {40, 40, 48};
constexpr Rgb kCaption = {200, 200, 200};

// The 256-colour index: 0 to 15 is the palette, 16 to 231 a 6 by 6 by 6 colour cube, and 232 up a
// grey ramp from 8 to 238 in steps of 10.
Rgb Colour256(int index) {
  if (index < 16) return kPalette[static_cast<std::size_t>(index)];
  if (index >= 232) {
    const auto grey = static_cast<std::uint8_t>(8 + (index - 232) * 10);
    return {grey, grey, grey};
  }
  // Red is the cube's slowest digit and blue its fastest. Index 208 gives cube 192, with digits 5,
  // 2 and 0, and so the colour 255, 135, 0. The step from digit 0 to digit 1 is 95, the later ones
  // 40.
  const int cube = index - 16;
  const auto level = [](int n) { return static_cast<std::uint8_t>(n == 0 ? 0 : 55 + n * 40); };
  return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

// Holds colours already settled, with bold and reverse worked in, so that drawing needs no pen.
struct Cell {
  char32_t character = U' ';
  Rgb fg = kPalette[7];
  Rgb bg = kPalette[0];
};

using Screen = std::vector<std::vector<Cell>>;

// The pen of the SGR sequences read so far.
struct Pen {
  int fg = -1;  // palette index, -1 the default
  int bg = -1;
  bool bold = false;
  bool reverse = false;
  // While one of these is set, Paint takes the Rgb below and ignores the palette index; every
  // choice of an indexed or default colour must therefore clear it.
  bool direct_fg = false, direct_bg = false;
  Rgb fg_rgb{}, bg_rgb{};

  // Applies one sequence's parameters from left to right, so a later one wins: "0;1;31" clears the
  // pen, then sets bold and red. Codes with no branch here leave the pen as it is.
  void Apply(const std::vector<int>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
      const int p = params[i];
      if (p == 0) {
        *this = Pen{};
      } else if (p == 1) {
        bold = true;
      } else if (p == 22) {
        bold = false;
      } else if (p == 7) {
        reverse = true;
      } else if (p == 27) {
        reverse = false;
      } else if (p >= 30 && p <= 37) {
        fg = p - 30, direct_fg = false;
      } else if (p == 39) {
        fg = -1, direct_fg = false;
      } else if (p >= 40 && p <= 47) {
        bg = p - 40, direct_bg = false;
      } else if (p == 49) {
        bg = -1, direct_bg = false;
      } else if (p >= 90 && p <= 97) {
        fg = p - 90 + 8, direct_fg = false;
      } else if (p >= 100 && p <= 107) {
        bg = p - 100 + 8, direct_bg = false;
      } else if ((p == 38 || p == 48) && i + 2 < params.size() && params[i + 1] == 5) {
        (p == 38 ? fg : bg) = params[i + 2];
        (p == 38 ? direct_fg : direct_bg) = false;
        // Steps over the 5 and the index, which would otherwise be read as codes of their own: in
        // "38;5;1" the 1 is a colour, not bold.
        i += 2;
      } else if ((p == 38 || p == 48) && i + 4 < params.size() && params[i + 1] == 2) {
        const Rgb rgb{static_cast<std::uint8_t>(params[i + 2]),
                      static_cast<std::uint8_t>(params[i + 3]),
                      static_cast<std::uint8_t>(params[i + 4])};
        (p == 38 ? fg_rgb : bg_rgb) = rgb;
        (p == 38 ? direct_fg : direct_bg) = true;
        // Steps over the 2 and the three colour values, for the same reason.
        i += 4;
      }
    }
  }

  // Gives a cell in the pen's present colours without changing the pen. Text in the default colour
  // is palette entry 7 on entry 0.
  Cell Paint(char32_t character) const {
    int f = fg < 0 ? 7 : fg;
    // Bold shows as the bright form of the first eight colours: red, 1, becomes 9, and the default
    // 7 becomes 15. Direct colours and indexes from 8 up stay as they are.
    if (bold && f < 8) f += 8;
    Cell cell{character, direct_fg ? fg_rgb : Colour256(f),
              direct_bg ? bg_rgb : Colour256(bg < 0 ? 0 : bg)};
    // Swapped only after bold has been applied, so in reversed bold text it is the background that
    // is bright.
    if (reverse) std::swap(cell.fg, cell.bg);
    return cell;
  }
};

// The next character of UTF-8 text at `i`, which it moves past.
char32_t NextCharacter(const std::string& text, std::size_t& i) {
  const auto byte = static_cast<unsigned char>(text[i++]);
  // The lead byte tells how many bytes follow, and the next line keeps only its value bits. E2 94
  // 80 has two to follow: 2, then 0x94, then 0x2500, the single horizontal line.
  int more = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
  char32_t value = more == 3 ? byte & 0x07u : more == 2 ? byte & 0x0fu : more ? byte & 0x1fu : byte;
  // Each following byte adds six bits. Text that ends inside a character stops the loop rather
  // than being read past its end.
  for (; more > 0 && i < text.size(); --more) value = value << 6 | (text[i++] & 0x3fu);
  return value;
}

// One row for each line of the file, as long as the line has characters, so rows can differ in
// length and an empty line still takes up its height. A file that cannot be opened ends the
// program.
Screen ReadScreen(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "screen-png: cannot read %s\n", path.c_str());
    std::exit(1);
  }
  Screen screen;
  // Outside the line loop on purpose: a colour set on one line holds on the next until a sequence
  // changes it.
  Pen pen;
  for (std::string line; std::getline(in, line);) {
    std::vector<Cell>& row = screen.emplace_back();
    for (std::size_t i = 0; i < line.size();) {
      if (line[i] == '\x1b' && i + 1 < line.size() && line[i + 1] == '[') {
        // Looks for the sequence's final byte, 0x40 to 0x7e. Only "m" touches the pen; other
        // sequences are skipped and take up no cell. With no final byte, the rest of the line is
        // dropped.
        std::size_t end = i + 2;
        while (end < line.size() && (line[end] < 0x40 || line[end] > 0x7e)) ++end;
        if (end < line.size() && line[end] == 'm') {
          std::vector<int> params;
          std::stringstream fields(line.substr(i + 2, end - i - 2));
          for (std::string field; std::getline(fields, field, ';');) {
            // An empty field counts as 0, so ";1" means reset, then bold.
            params.push_back(field.empty() ? 0 : std::stoi(field));
          }
          // A bare ESC [ m has no fields at all and means reset; without this line the old colours
          // would run on.
          if (params.empty()) params.push_back(0);
          pen.Apply(params);
        }
        i = end + 1;
        continue;
      }
      row.push_back(pen.Paint(NextCharacter(line, i)));
    }
  }
  return screen;
}

// Pixels lie row after row, so (x, y) is at y * width + x. Set, Fill and WritePng all rely on that
// order.
class Image {
 public:
  Image(int width, int height) : width_(width), height_(height) {
    pixels_.assign(static_cast<std::size_t>(width * height), kBackdrop);
  }
  void Set(int x, int y, Rgb colour) {
    // Drawing outside the image is dropped here. Fill goes through Set, so callers need not clip,
    // for instance a caption that runs past the right edge.
    if (x >= 0 && y >= 0 && x < width_ && y < height_) {
      pixels_[static_cast<std::size_t>(y * width_ + x)] = colour;
    }
  }
  void Fill(int x, int y, int w, int h, Rgb colour) {
    for (int j = y; j < y + h; ++j) {
      for (int i = x; i < x + w; ++i) Set(i, j, colour);
    }
  }
  bool WritePng(const std::string& path) const;

 private:
  int width_;
  int height_;
  std::vector<Rgb> pixels_;
};

// Highest byte first, as PNG wants its numbers: 13 becomes 00 00 00 0D.
void Put32(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>(value >> shift & 0xff);
}

// A PNG chunk is length, type, data and checksum. The length counts the data alone, while the CRC
// covers the type as well, hence the joined body.
void PutChunk(std::string& out, const char* type, const std::string& data) {
  Put32(out, static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  out += body;
  Put32(out, static_cast<std::uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()),
                                              static_cast<uInt>(body.size()))));
}

bool Image::WritePng(const std::string& path) const {
  std::string raw;
  for (int y = 0; y < height_; ++y) {
    // PNG puts a filter byte before each row, so a row takes 1 + 3 * width bytes.
    raw += '\0';  // no filter
    for (int x = 0; x < width_; ++x) {
      const Rgb& p = pixels_[static_cast<std::size_t>(y * width_ + x)];
      raw += static_cast<char>(p.r);
      raw += static_cast<char>(p.g);
      raw += static_cast<char>(p.b);
    }
  }
  // Goes into compress2 as the room available and comes out as the length used; the resize below
  // cuts off the unused tail.
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  std::string packed(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size,
                reinterpret_cast<const Bytef*>(raw.data()), static_cast<uLong>(raw.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    return false;
  }
  packed.resize(size);
  std::string header;
  Put32(header, static_cast<std::uint32_t>(width_));
  Put32(header, static_cast<std::uint32_t>(height_));
  // The length is given because the bytes hold NULs, at the first of which a plain C string would
  // end.
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8 bits, RGB
  std::string png = "\x89PNG\r\n\x1a\n";
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", packed);
  PutChunk(png, "IEND", "");
  std::ofstream out(path, std::ios::binary);
  out << png;
  // The flush comes before the test so that a failure to write out buffered bytes is reported too.
  // A file that could not be opened also gives false here.
  return static_cast<bool>(out.flush());
}

// Line weights of a box-drawing character toward up, down, left, right:
// 0 none, 1 single, 2 double.
struct Arms {
  int up, down, left, right;
};

struct BoxCharacter {
  char32_t character;
  Arms arms;
};
constexpr BoxCharacter kBoxCharacters[] = {
    {U'─', {0, 0, 1, 1}}, {U'│', {1, 1, 0, 0}}, {U'┌', {0, 1, 0, 1}}, {U'┐', {0, 1, 1, 0}},
    {U'└', {1, 0, 0, 1}}, {U'┘', {1, 0, 1, 0}}, {U'├', {1, 1, 0, 1}}, {U'┤', {1, 1, 1, 0}},
    {U'┬', {0, 1, 1, 1}}, {U'┴', {1, 0, 1, 1}}, {U'┼', {1, 1, 1, 1}}, {U'═', {0, 0, 2, 2}},
    {U'║', {2, 2, 0, 0}}, {U'╔', {0, 2, 0, 2}}, {U'╗', {0, 2, 2, 0}}, {U'╚', {2, 0, 0, 2}},
    {U'╝', {2, 0, 2, 0}}, {U'╠', {2, 2, 0, 2}}, {U'╣', {2, 2, 2, 0}}, {U'╦', {0, 2, 2, 2}},
    {U'╩', {2, 0, 2, 2}}, {U'╬', {2, 2, 2, 2}}, {U'╡', {1, 1, 2, 0}}, {U'╞', {1, 1, 0, 2}},
    {U'╢', {2, 2, 1, 0}}, {U'╟', {2, 2, 0, 1}}, {U'╤', {0, 1, 2, 2}}, {U'╧', {1, 0, 2, 2}},
    {U'╥', {0, 2, 1, 1}}, {U'╨', {2, 0, 1, 1}},
};

// The pointer is into the constant table, so it stays valid; null tells DrawCell to try its other
// ways of drawing.
const Arms* BoxArms(char32_t c) {
  for (const BoxCharacter& box : kBoxCharacters) {
    if (box.character == c) return &box.arms;
  }
  return nullptr;
}

// Single lines run through the cell's middle; double ones two pixels to
// either side of it, and meet their crossing lines at the outer one.
void DrawBox(Image& image, int x, int y, const Arms& arms, Rgb colour) {
  // The middle is column 3 and row 7 of the cell, which puts double lines on columns 1 and 5 and
  // rows 5 and 9. Arms run right to the cell's edge, so that they join those of the next cell.
  const int cx = x + kCellWidth / 2 - 1;
  const int cy = y + kCellHeight / 2 - 1;
  const auto vertical = [&](int weight, int from, int to) {
    if (weight == 1) image.Fill(cx, from, 1, to - from, colour);
    if (weight == 2) {
      image.Fill(cx - 2, from, 1, to - from, colour);
      image.Fill(cx + 2, from, 1, to - from, colour);
    }
  };
  const auto horizontal = [&](int weight, int from, int to) {
    if (weight == 1) image.Fill(from, cy, to - from, 1, colour);
    if (weight == 2) {
      image.Fill(from, cy - 2, to - from, 1, colour);
      image.Fill(from, cy + 2, to - from, 1, colour);
    }
  };
  // How far an arm goes past the middle depends on the lines it crosses: 1 ends it on the middle
  // pixel, 3 takes it to the farther line of a double pair. For ╔ the verticals start at row 5 and
  // the horizontals at column 1, which closes the outer corner.
  const int reach_v = arms.left == 2 || arms.right == 2 ? 3 : 1;
  const int reach_h = arms.up == 2 || arms.down == 2 ? 3 : 1;
  vertical(arms.up, y, cy + reach_v);
  vertical(arms.down, cy - reach_v + 1, y + kCellHeight);
  horizontal(arms.left, x, cx + reach_h);
  horizontal(arms.right, cx - reach_h + 1, x + kCellWidth);
}

void DrawCell(Image& image, int x, int y, const Cell& cell) {
  // The whole background goes first, since what follows sets foreground pixels only. A space, a
  // control character or a character with no drawing here stays a plain background cell.
  image.Fill(x, y, kCellWidth, kCellHeight, cell.bg);
  const char32_t c = cell.character;
  if (const Arms* arms = BoxArms(c)) {
    DrawBox(image, x, y, *arms, cell.fg);
  } else if (c == U'█' || c == U'▀' || c == U'▄' || c == U'▌' || c == U'▐') {
    const int w = c == U'▌' || c == U'▐' ? kCellWidth / 2 : kCellWidth;
    const int h = c == U'▀' || c == U'▄' ? kCellHeight / 2 : kCellHeight;
    // The half blocks ▐ and ▄ start half a cell in, 4 pixels across or 8 down; the others start at
    // the cell's corner.
    image.Fill(x + (c == U'▐' ? w : 0), y + (c == U'▄' ? h : 0), w, h, cell.fg);
  } else if (c == U'░' || c == U'▒' || c == U'▓') {
    const int every = c == U'░' ? 4 : c == U'▒' ? 2 : 1;
    for (int j = 0; j < kCellHeight; ++j) {
      for (int i = 0; i < kCellWidth; ++i) {
        // Of the cell's 128 pixels, ░ sets 16, ▒ 32 and ▓ 96.
        const bool set =
            c == U'▓' ? (i + j) % 4 != 0 : (i + 2 * (j % 2)) % every == 0 && j % 2 == 0;
        if (set) image.Set(x + i, y + j, cell.fg);
      }
    }
  } else if (c > U' ' && c < 0x7f) {
    const auto& glyph = holtrane::Glyph(static_cast<int>(c));
    for (int row = 0; row < 8; ++row) {
      for (int bit = 0; bit < 8; ++bit) {
        // The top bit of a glyph's row is its leftmost pixel.
        if (glyph[static_cast<std::size_t>(row)] & (0x80 >> bit)) {
          image.Fill(x + bit, y + row * 2, 1, 2, cell.fg);
        }
      }
    }
  }
}

// One cell for each byte, so only ASCII captions show as written. The cast to unsigned char keeps
// a byte above 127 from turning into a huge character value through its sign.
void DrawText(Image& image, int x, int y, const std::string& text, Rgb colour) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    DrawCell(image, x + static_cast<int>(i) * kCellWidth, y,
             Cell{static_cast<unsigned char>(text[i]), colour, kBackdrop});
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The program's name, the output and whole pairs always make an even count, and 4 is the least
  // that holds a pair.
  if (argc < 4 || argc % 2 != 0) {
    std::fprintf(stderr,
                 "usage: screen-png OUT.PNG CAPTION SCREEN-FILE [CAPTION SCREEN-FILE]...\n");
    return 2;
  }
  struct Pane {
    std::string caption;
    Screen screen;
  };
  std::vector<Pane> panes;
  int cols = 0;
  int rows = 0;
  for (int i = 2; i < argc; i += 2) {
    Pane pane{argv[i], ReadScreen(argv[i + 1])};
    for (const auto& row : pane.screen) cols = std::max(cols, static_cast<int>(row.size()));
    rows = std::max(rows, static_cast<int>(pane.screen.size()));
    panes.push_back(std::move(pane));
  }
  // Two screens to a row, each the size of the largest.
  const int across = std::min<int>(2, static_cast<int>(panes.size()));
  // Rounded up, so that three screens take two rows.
  const int down = (static_cast<int>(panes.size()) + 1) / 2;
  const int pane_width = cols * kCellWidth;
  const int pane_height = kCaptionHeight + rows * kCellHeight;
  // A margin comes before the first pane and after each one. Two screens of 80 by 25 make panes of
  // 640 by 424 and an image of 1328 by 456.
  Image image(kMargin + across * (pane_width + kMargin), kMargin + down * (pane_height + kMargin));
  for (std::size_t p = 0; p < panes.size(); ++p) {
    const int left = kMargin + static_cast<int>(p % 2) * (pane_width + kMargin);
    const int top = kMargin + static_cast<int>(p / 2) * (pane_height + kMargin);
    DrawText(image, left, top, panes[p].caption, kCaption);
    const int screen_top = top + kCaptionHeight;
    // Black over the full pane, since a screen smaller than the largest, or a short row, has no
    // cells to paint the rest.
    image.Fill(left, screen_top, pane_width, rows * kCellHeight, kPalette[0]);
    const Screen& screen = panes[p].screen;
    for (std::size_t r = 0; r < screen.size(); ++r) {
      for (std::size_t c = 0; c < screen[r].size(); ++c) {
        DrawCell(image, left + static_cast<int>(c) * kCellWidth,
                 screen_top + static_cast<int>(r) * kCellHeight, screen[r][c]);
      }
    }
  }
  if (!image.WritePng(argv[1])) {
    std::fprintf(stderr, "screen-png: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
