// Many doors waiting at once, each a remote call on its own pty at the
// message's "Press <ENTER> to Continue", first without a sysop's terminal
// and then each with one (a pty of its own): the CPU they use in all (as a
// share of the machine), their proportional memory (PSS) in all, and how
// soon all of them end once every caller hangs up. The limit in the same
// run is as many `cat` processes, each waiting on a pty of its own.
// Prints figures and the two rows of PSS against cat's, checks nothing.
//
//   bench_idle_doors [doors] [seconds]   (default 200 doors, 10 s)

#include <memory>

#include "bench/door_visit.h"

namespace {

using bench::Clock;

struct Figures {
  double cpu_seconds = 0;
  double cpu_share = 0;  // of the whole machine, 0 to 1
  long pss_kb = 0;
  double all_ended_after = -1;  // seconds; -1: some still ran after 10 s
};

Figures MeasureAll(std::vector<std::unique_ptr<bench::Visit>>& visits, double seconds) {
  Figures figures;
  double cpu_before = 0;
  for (auto& visit : visits) cpu_before += bench::CpuSeconds(visit->pid());
  const auto start = Clock::now();
  while (bench::SecondsSince(start) < seconds) {
    for (auto& visit : visits) visit->DrainNow();
    usleep(100000);
  }
  double cpu = 0;
  for (auto& visit : visits) {
    cpu += bench::CpuSeconds(visit->pid());
    figures.pss_kb += bench::ProcField(visit->pid(), "Pss", "smaps_rollup");
  }
  figures.cpu_seconds = cpu - cpu_before;
  figures.cpu_share = figures.cpu_seconds / (bench::SecondsSince(start) *
                                             static_cast<double>(sysconf(_SC_NPROCESSORS_ONLN)));

  std::vector<pollfd> ends;
  for (auto& visit : visits) ends.push_back({visit->OpenPidfd(), POLLIN, 0});
  const auto hung_up = Clock::now();
  for (auto& visit : visits) visit->HangUp();
  std::size_t ended = 0;
  while (ended < ends.size() && bench::SecondsSince(hung_up) < 10) {
    if (poll(ends.data(), ends.size(), 100) <= 0) continue;
    for (pollfd& end : ends) {
      if (end.fd >= 0 && end.revents) {
        close(end.fd);
        end.fd = -1;
        ++ended;
      }
    }
  }
  if (ended == ends.size()) figures.all_ended_after = bench::SecondsSince(hung_up);
  for (pollfd& end : ends) {
    if (end.fd >= 0) close(end.fd);
  }
  return figures;
}

void Print(const char* name, const Figures& figures, int count) {
  std::printf(
      "  %-26s CPU %7.1f ms in all (%.4f%% of the machine), PSS %6.1f MB in all"
      " (%.0f kB each),\n  %-26s ",
      name, figures.cpu_seconds * 1e3, figures.cpu_share * 100,
      static_cast<double>(figures.pss_kb) / 1024, static_cast<double>(figures.pss_kb) / count, "");
  if (figures.all_ended_after >= 0) {
    std::printf("all ended %.2f s after the hang-up\n", figures.all_ended_after);
  } else {
    std::printf("some still ran 10 s after the hang-up\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const double seconds = argc > 2 ? std::atof(argv[2]) : 10;
  if (count < 1 || count > 1000 || seconds <= 0 || seconds > 200) {
    std::fputs("usage: bench_idle_doors [doors, 1 to 1000] [seconds, at most 200]\n", stderr);
    return 2;
  }
  signal(SIGPIPE, SIG_IGN);
  std::printf("idle_doors: %d doors at \"Press <ENTER> to Continue\" for %.0f s, %ld CPUs\n", count,
              seconds, sysconf(_SC_NPROCESSORS_ONLN));
  std::vector<bench::fs::path> dirs;
  for (int i = 0; i < count; ++i) dirs.push_back(bench::MakeBbs(false));
  long pss_kb[2] = {0, 0};
  for (const bool console : {false, true}) {
    std::vector<std::unique_ptr<bench::Visit>> doors;
    for (const auto& dir : dirs) {
      doors.push_back(std::make_unique<bench::Visit>(dir, std::vector<std::string>{}, console));
    }
    int reached = 0;
    for (auto& door : doors) reached += bench::ReachPressEnter(*door) ? 1 : 0;
    if (reached != count) std::printf("  only %d doors reached the wait\n", reached);
    const Figures figures = MeasureAll(doors, seconds);
    Print(console ? "doors, each with a console" : "doors", figures, count);
    pss_kb[console] = figures.pss_kb;
  }
  long cat_pss_kb = 0;
  {
    std::vector<std::unique_ptr<bench::Visit>> cats;
    for (int i = 0; i < count; ++i) {
      cats.push_back(std::make_unique<bench::Visit>(dirs[static_cast<std::size_t>(i)],
                                                    std::vector<std::string>{"cat"}));
    }
    usleep(200000);
    const Figures figures = MeasureAll(cats, seconds);
    Print("cat on a pty (the limit)", figures, count);
    cat_pss_kb = figures.pss_kb;
  }
  if (cat_pss_kb > 0) {
    const auto ratio = [&](long kb) {
      return static_cast<double>(kb) / static_cast<double>(cat_pss_kb);
    };
    bench::PrintRow("idle PSS at a prompt, headless, against cat", ratio(pss_kb[0]), "<=", 1.5);
    bench::PrintRow("idle PSS at a prompt, with the console, against cat", ratio(pss_kb[1]),
                    "<=", 2.5);
  }
  for (const auto& dir : dirs) bench::fs::remove_all(dir);
  return 0;
}
