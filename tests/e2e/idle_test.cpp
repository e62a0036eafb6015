// An idle editor waits in poll(2) on the terminal: over two seconds it uses
// (almost) no CPU time and sends nothing to the terminal. A functional
// check, not a speed test: a spinning wait uses the whole interval.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "e2e/pty_harness.h"
#include "e2e/velm_fixture.h"

namespace e2e {
namespace {


struct IdleCase {
  const char* name;
  std::string before;  // sent before the idle time
};

void PrintTo(const IdleCase& c, std::ostream* out) { *out << c.name; }

class IdleTest : public VelmTest, public ::testing::WithParamInterface<IdleCase> {};

TEST_P(IdleTest, UsesNoCpuAndSendsNothing) {
  PtySession velm(OnNotes(TwoLines));
  ASSERT_NO_FATAL_FAILURE(WaitForStart(velm));
  velm.Send(GetParam().before);
  velm.Idle(200ms);  // whatever the keys cause is done by then
  const long ticksBefore = CpuTicks(velm.Pid());
  const std::size_t bytesBefore = velm.BytesReceived();
  velm.Idle(2s);
  const long ticks = CpuTicks(velm.Pid()) - ticksBefore;
  // A clock tick is 1/sysconf(_SC_CLK_TCK) s (10 ms here); a busy loop
  // would use about 200 of them.
  EXPECT_LE(ticks, 3) << GetParam().name << ": " << ticks << " ticks of " << ::sysconf(_SC_CLK_TCK)
                      << " a second";
  EXPECT_EQ(velm.BytesReceived(), bytesBefore) << "output while idle";
}

INSTANTIATE_TEST_SUITE_P(
    States, IdleTest,
    ::testing::Values(IdleCase{"AfterStart", ""},
                      IdleCase{"AfterMouseMotion", "\x1b[<35;10;5M\x1b[<35;11;5M"},
                      // F1, and the driver's timed wait for showing the release.
                      IdleCase{"AfterQuickMiddleClick", "\x1b[<1;10;5M\x1b[<1;10;5m"},
                      IdleCase{"AfterCutOffCharacter", "\xc3"},
                      IdleCase{"InAPrefixCommand", "\x0b"}),  // ^K waits for its second key
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
