// How soon the door talks: from exec to the first byte on the caller's
// line, against a trivial program (one `write` of one byte in C) on the
// same kind of pty, the two taking turns to go first; and how long the door then waits on the ANSI
// probe when the caller's terminal answers it at once (ESC "[1;1R" the moment ESC "[6n" comes)
// before the next byte reaches the line. Prints figures, checks nothing.
//
//   bench_startup [runs]   (default 21)

#include "bench/door_visit.h"

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 21;
  if (runs < 1) {
    std::fputs("usage: bench_startup [runs]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  const bench::fs::path dir = bench::MakeBbs(false);
  std::vector<double> door_first, trivial_first, probe_wait;
  for (int run = 0; run < runs; ++run) {
    for (int turn = 0; turn < 2; ++turn) {
      if ((run + turn) % 2 == 0) {
        bench::Visit trivial(dir, {ONE_WRITE_BINARY});
        if (trivial.WaitForMore(10)) {
          trivial_first.push_back(bench::SecondsSince(trivial.started()));
        }
        continue;
      }
      bench::Visit door(dir);
      if (!door.WaitForMore(10)) continue;
      door_first.push_back(bench::SecondsSince(door.started()));
      if (!door.WaitFor("\x1b[6n", 10)) continue;
      door.Type("\x1b[1;1R");
      const auto answered = bench::Clock::now();
      if (door.WaitForMore(10)) probe_wait.push_back(bench::SecondsSince(answered));
    }
  }
  bench::fs::remove_all(dir);
  std::printf("startup: %d runs each, the demo BBS as a remote call\n", runs);
  bench::PrintSpread("one write in C: exec to first byte", trivial_first, "ms", 1e3);
  bench::PrintSpread("door: exec to first byte", door_first, "ms", 1e3);
  const std::vector<double> ratios = bench::Ratios(door_first, trivial_first);
  bench::PrintSpread("ratio door / one write, pair by pair", ratios, "");
  bench::PrintSpread("door: probe answered to next byte", probe_wait, "ms", 1e3);
  // The fastest start of each is the one a CPU was free for: on a busy
  // machine the medians measure the wait for one.
  if (!ratios.empty()) {
    const double fastest = bench::SpreadOf(door_first).min / bench::SpreadOf(trivial_first).min;
    std::printf("  %-34s %.3f\n", "ratio of the fastest of each", fastest);
    bench::PrintRow("exec to the first byte, against one write in C", fastest, "<=", 2);
  }
  return 0;
}
