// The robustness tests drive the editor through the same harness as the
// engine tests: its one source file is compiled into this program too.
#include "engine/harness.cpp"  // NOLINT(bugprone-suspicious-include)
