// The string capabilities of the terminal the screen library was set up for.
#pragma once

#include <string>

namespace vt {

// A string capability of the current terminal, empty when it has none,
// without padding marks (they mean nothing to the terminals that have
// these capabilities and must not reach one as text).
std::string Capability(const char* name);

// All attributes and colours back to the terminal's normal ones.
std::string NormalAttributes();

// Whether the current terminal has the boolean capability `name`.
bool HasFlag(const char* name);

}  // namespace vt
