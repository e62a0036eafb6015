// Clean-ups: reverse order, each once, safe to run twice.
#include <gtest/gtest.h>

#include <string>

#include "console/cleanup.h"

namespace {

std::string trace;
void First() { trace += '1'; }
void Second() { trace += '2'; }
void Reentrant() {
  trace += 'R';
  RunCleanups();  // a clean-up that ends the program again
}

TEST(Cleanup, RunsInReverseOrderOnceEach) {
  trace.clear();
  RegisterCleanup(&First);
  RegisterCleanup(&Second);
  RunCleanups();
  EXPECT_EQ(trace, "21");
  RunCleanups();
  EXPECT_EQ(trace, "21");
}

TEST(Cleanup, ACleanupThatRunsTheCleanupsDoesNotRepeatItself) {
  trace.clear();
  RegisterCleanup(&First);
  RegisterCleanup(&Reentrant);
  RegisterCleanup(&Second);
  RunCleanups();
  EXPECT_EQ(trace, "2R1");
}

}  // namespace
