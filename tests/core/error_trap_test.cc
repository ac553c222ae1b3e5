/*
 * Checks that with no hooks bound, WithTrapError and WithHandleError both let a RunTimeError out
 * with its number and detail unchanged, and that nothing is written to the error file on the way.
 */
#include <gtest/gtest.h>

#include <holtrane/core/error_trap.h>

#include "fakes.h"

namespace holtrane {
namespace {

using testing::FakeDoor;

TEST(ErrorTrap, AnUnboundTrapLetsTheErrorGoOnUp) {
  FakeDoor fake;
  fake.door.hooks = {};
  for (const bool trap : {true, false}) {
    try {
      const auto body = [] { throw RunTimeError{53, "DOOR.SYS"}; };
      trap ? WithTrapError(fake.door, 4481, body) : WithHandleError(fake.door, 30, body);
      ADD_FAILURE() << "no error went on";
    } catch (const RunTimeError& error) {
      EXPECT_EQ(error.number, 53);
      EXPECT_EQ(error.detail, "DOOR.SYS");
    }
  }
  EXPECT_EQ(fake.files.Contents("HOLTRANE.ERR"), "");
}

}  // namespace
}  // namespace holtrane
