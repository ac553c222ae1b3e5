// The door's peak resident memory (VmHWM) with files far larger than any
// it needs: a visit that shows a message of MEGABYTES (a sparse file, its
// text at both ends) against the same visit with the demo's short message,
// and a start whose DOOR.SYS has that size, which the door refuses. The
// door runs a remote call on COM1 of a copy of the demo BBS. Prints
// figures, checks nothing.
//
//   bench_large_files [megabytes]   (default 200)

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/door_visit.h"

namespace {

using bench::ProcField;

// A sparse file of `megabytes`: `head`, NUL bytes, `tail`.
void WriteSparse(const bench::fs::path& path, long megabytes, const std::string& head,
                 const std::string& tail) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const off_t size = static_cast<off_t>(megabytes) << 20;
  if (fd < 0 || pwrite(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size()) ||
      pwrite(fd, tail.data(), tail.size(), size - static_cast<off_t>(tail.size())) !=
          static_cast<ssize_t>(tail.size())) {
    bench::Die("write " + path.string());
  }
  close(fd);
}

// The peak once the message (whose last line is `last`) has been shown and
// the prompt after it waits, Enter answering every prompt on the way; -1
// when the visit did not get there.
long PeakAfterMessage(const bench::fs::path& dir, std::string_view last) {
  bench::Visit visit(dir);
  if (!bench::ReachPressEnter(visit)) return -1;
  std::size_t answered = visit.output().size();
  visit.Type("\r");
  for (;;) {
    const std::string& output = visit.output();
    const auto end = output.find(last);
    if (end != std::string::npos && output.find("Continue", end) != std::string::npos) break;
    const auto prompt = output.find("Continue", answered);
    if (prompt != std::string::npos) {
      answered = prompt + 1;
      visit.Type("\r");
    }
    if (!visit.WaitForMore(120)) return -1;
  }
  return ProcField(visit.pid(), "VmHWM");
}

}  // namespace

int main(int argc, char** argv) {
  const long megabytes = argc > 1 ? std::atol(argv[1]) : 200;
  std::printf("bench_large_files: peak resident memory (VmHWM), %ld MB files\n", megabytes);

  const bench::fs::path plain = bench::MakeBbs(false);
  const long plain_kb = PeakAfterMessage(plain, "-- The SysOp");
  bench::fs::remove_all(plain);

  const bench::fs::path large = bench::MakeBbs(false);
  WriteSparse(large / "MESSAGE.TXT", megabytes, "The start of a long message.\r\n",
              "\r\nThe end of it.\r\n");
  const long large_kb = PeakAfterMessage(large, "The end of it.");
  bench::fs::remove_all(large);
  std::printf("  demo message:          %6ld kB\n", plain_kb);
  std::printf("  %4ld MB message:       %6ld kB\n", megabytes, large_kb);

  const bench::fs::path drop = bench::MakeBbs(false);
  WriteSparse(drop / "DOOR.SYS", megabytes, bench::ReadWhole((drop / "DOOR.SYS").string()), "\r\n");
  long drop_kb = -1;
  {
    bench::Visit visit(drop);
    // The refusal is shown for 2 seconds before the door ends.
    visit.Idle(1);
    drop_kb = ProcField(visit.pid(), "VmHWM");
    visit.WaitForExit(10);
  }
  const bool refused =
      bench::ReadWhole((drop / "HOLTRANE.ERR").string()).find("ERROR #  75") != std::string::npos;
  bench::fs::remove_all(drop);
  std::printf("  %4ld MB DOOR.SYS:      %6ld kB (%s)\n", megabytes, drop_kb,
              refused ? "refused, error 75" : "not refused");
  return 0;
}
