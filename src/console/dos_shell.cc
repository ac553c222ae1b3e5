#include <holtrane/console/dos_shell.h>
#include <holtrane/terminal/color_print.h>
#include <holtrane/terminal/input.h>
#include <holtrane/terminal/output.h>

namespace holtrane {

void RunDosShell(Door& door) {
  if (!door.os.console.HasTerminal()) {
    door.os.console.ShellRefused();
    return;
  }
  NewLines(door, 1);
  ColorPrint(door, "Sysop has exited to DOS ...", Color::kLightRed, Color::kBlack,
             PrintOptions{.line_end = true});
  NewLines(door, 1);

  Screen& screen = door.screen;
  screen.SetWindow(1, kScreenRows);
  screen.SetColor(7, 0);
  screen.ClearWindow();
  // A terminal without a screen of its own for full-screen programs shows
  // the shell under the last frame drawn: that frame is a blank one.
  door.os.console.Draw(screen);
  door.os.processes.RunShell();
  screen.ClearWindow();
  NoteKeyTime(door);
  ClearScreen(door);

  NewLines(door, 2);
  ColorPrint(door, "I'm back. Thanks for waiting!", Color::kLightCyan, Color::kBlack,
             PrintOptions{.line_end = true, .centre = true});
  NewLines(door, 1);
  ColorPrint(door, "Press ENTER to continue", Color::kLightCyan, Color::kBlack,
             PrintOptions{.line_end = true, .centre = true});
}

}  // namespace holtrane
