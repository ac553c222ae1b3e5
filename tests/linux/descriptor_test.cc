#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <utility>

#include <holtrane/linux/descriptor.h>

namespace holtrane {
namespace {

bool IsOpen(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// A descriptor is closed once, by its last owner: a move hands it on (a
// moved-from owner closing it would close whatever took the number next),
// an assignment closes what the target held, release hands it out.
TEST(Descriptor, ClosesOnceByItsLastOwner) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const int read_end = ends[0];
  const int write_end = ends[1];
  {
    Descriptor first(read_end);
    Descriptor second(std::move(first));
    EXPECT_EQ(first.get(), -1);
    Descriptor third(write_end);
    third = std::move(second);
    EXPECT_FALSE(IsOpen(write_end));
    EXPECT_TRUE(IsOpen(read_end));
    EXPECT_EQ(third.get(), read_end);
  }
  EXPECT_FALSE(IsOpen(read_end));

  ASSERT_EQ(pipe(ends), 0);
  int handed = -1;
  {
    Descriptor owner(ends[0]);
    handed = owner.release();
    Descriptor closed(ends[1]);
    EXPECT_EQ(closed.Close(), 0);
    EXPECT_FALSE(IsOpen(ends[1]));
    EXPECT_EQ(closed.Close(), 0);
  }
  EXPECT_TRUE(IsOpen(handed));
  close(handed);
}

}  // namespace
}  // namespace holtrane
