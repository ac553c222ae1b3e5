// What the real door costs while it waits for a caller who does nothing,
// and once that caller has hung up in the middle of the wait: CPU seconds
// from /proc/PID/schedstat, wake-ups (voluntary context switches) and peak
// resident memory; at the prompt without and then with a sysop's terminal. The door runs a remote
// call on COM1 with the demo BBS, its line a pty whose master this program drains. Prints figures,
// checks nothing.
//
//   bench_idle_cpu [seconds]   (default 60: the wait at the prompt; the
//                               greeting's wait is measured for at most 14;
//                               from 240 on the prompt's wait runs into the
//                               idle limit, which ends the call)

#include <algorithm>

#include "bench/door_visit.h"

namespace {

using bench::Clock;
using bench::CpuSeconds;
using bench::ProcField;

// Measures the door in its wait for `seconds`, hangs up and measures again
// until the door ends. Its wake-ups a minute.
double MeasureWait(bench::Visit& visit, double seconds) {
  const pid_t pid = visit.pid();
  const double cpu_before = CpuSeconds(pid);
  const long wakeups_before = ProcField(pid, "voluntary_ctxt_switches");
  // When the wake-ups came, to a tenth of a second.
  std::string times;
  long seen = wakeups_before;
  const auto start = Clock::now();
  bool ended_itself = false;
  while (bench::SecondsSince(start) < seconds && !ended_itself) {
    visit.Idle(0.1);
    ended_itself = visit.WaitForExit(0);
    const long now = ProcField(pid, "voluntary_ctxt_switches");
    if (now != seen) {
      char at[32];
      std::snprintf(at, sizeof at, " %.1f", bench::SecondsSince(start));
      times += at;
      if (now > seen + 1) times += "(" + std::to_string(now - seen) + ")";
      seen = now;
    }
  }
  const double waited = bench::SecondsSince(start);
  const double cpu_waiting = CpuSeconds(pid);
  const long wakeups = ProcField(pid, "voluntary_ctxt_switches") - wakeups_before;
  const long peak_kb = ProcField(pid, "VmHWM");
  if (ended_itself) {
    std::printf(
        "  waiting %5.1f s:     %.4f CPU s, %ld wake-ups (%.1f a minute), the idle limit's\n"
        "                       message, delays and farewell included\n",
        waited, cpu_waiting - cpu_before, wakeups, static_cast<double>(wakeups) * 60 / waited);
    std::printf("  woke at (s):        %s\n", times.empty() ? " never" : times.c_str());
    std::printf("  ended by itself %.1f s into the wait\n", waited);
    return static_cast<double>(wakeups) * 60 / waited;
  }

  visit.HangUp();
  const auto hung_up = Clock::now();
  const bool ended = visit.WaitForExit(10);
  const double ended_after = bench::SecondsSince(hung_up);
  const double cpu_after = CpuSeconds(pid) - cpu_waiting;
  std::printf("  waiting %4.1f s:      %.4f CPU s, %ld wake-ups (%.1f a minute)\n", seconds,
              cpu_waiting - cpu_before, wakeups, static_cast<double>(wakeups) * 60 / seconds);
  std::printf("  woke at (s):        %s\n", times.empty() ? " never" : times.c_str());
  if (ended) {
    std::printf("  after the hang-up:   %.4f CPU s, ended %.2f s after it\n", cpu_after,
                ended_after);
  } else {
    std::printf("  after the hang-up:   %.2f CPU s in 10 s, still running\n", cpu_after);
  }
  std::printf("  peak resident:       %ld kB (VmHWM)\n", peak_kb);
  return static_cast<double>(wakeups) * 60 / seconds;
}

// One visit on a fresh copy of the demo BBS, with a sysop's terminal when
// `console`, led by `reached` up to the wait that is measured. Its wake-ups
// a minute, -1 when it never reached the wait.
template <typename Reach>
double Measure(const char* name, bool empty, bool console, double seconds, Reach reached) {
  const bench::fs::path dir = bench::MakeBbs(empty);
  std::printf("%s\n", name);
  double wakeups = -1;
  {
    bench::Visit visit(dir, {}, console);
    if (reached(visit)) {
      wakeups = MeasureWait(visit, seconds);
    } else {
      std::printf("  the door never reached the wait\n");
    }
  }
  bench::fs::remove_all(dir);
  return wakeups;
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 60;
  // The idle limit ends the call 240 s into the prompt's wait, and its
  // message, delays and farewell take some 10 s more.
  if (seconds <= 0 || seconds > 300) {
    std::fputs("usage: bench_idle_cpu [seconds, above 0 and at most 300]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("idle_cpu: %s on a pty, a remote call on COM1\n", DOOR_BINARY);
  Measure("empty mail box, at the greeting's 15-second wait for a key", true, false,
          std::min(seconds, 14.0),
          [](bench::Visit& visit) { return visit.WaitFor("User Number", 30); });
  const double headless = Measure("full mail box, at the message's \"Press <ENTER> to Continue\"",
                                  false, false, seconds, bench::ReachPressEnter);
  const double console =
      Measure("the same with a sysop's terminal (a pty the door does not control)", false, true,
              seconds, bench::ReachPressEnter);
  if (headless > 0 && console >= 0) {
    std::printf("  wake-ups a minute: %.1f with the console, %.1f headless\n", console, headless);
    bench::PrintRow("wake-ups at a prompt with the console, against headless", console / headless,
                    "<=", 1);
  }
  return 0;
}
