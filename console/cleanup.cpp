// The clean-up list: procedures registered at start, run once each in the
// reverse order of registration however the program ends.
#include "console/cleanup.h"

#include <vector>

namespace {
std::vector<void (*)()>& Cleanups() {
  // A function-local list so that registration during static start-up of
  // another file is safe.
  static std::vector<void (*)()> list;
  return list;
}
}  // namespace

void RegisterCleanup(void (*cleanup)()) {
  if (cleanup) Cleanups().push_back(cleanup);
}

void RunCleanups() {
  auto& list = Cleanups();
  // Each one leaves the list before it runs, so a clean-up that ends the
  // program or calls RunCleanups again cannot run twice.
  while (!list.empty()) {
    void (*cleanup)() = list.back();
    list.pop_back();
    cleanup();
  }
}
