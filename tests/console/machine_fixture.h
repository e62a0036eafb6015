// A fresh headless machine with the console and key reader started, for
// the console tests.
#pragma once

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/headless.h"
#include "console/keyboard.h"
#include "console/lineinput.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override { Start({}); }
  void TearDown() override { pc::StopMachine(); }

  void Start(pc::HeadlessBackend::Options options) {
    machine_ = &pc::StartHeadless(options);
    ConsoleAttr = 0x07;
    InitConsole();
    InitKeyboard();
    ResetConsoleLineHistory();
  }
  pc::HeadlessBackend& machine() { return *machine_; }

 private:
  pc::HeadlessBackend* machine_ = nullptr;
};
