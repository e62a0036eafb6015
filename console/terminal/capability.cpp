// Capabilities from the terminal's description.
#include "console/terminal/capability.h"

#include <curses.h>
#include <term.h>

#include <cstring>

namespace vt {

std::string Capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr returns null for a capability the terminal lacks and -1 for a name that is no string
  // capability; both become an empty string.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  std::string out;
  for (const char* p = value; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '<') {
      const char* end = std::strchr(p, '>');
      if (end != nullptr) {
        // Stops on the closing bracket, which the loop's own increment then passes.
        p = end;
        continue;
      }
    }
    out += *p;
  }
  return out;
}

std::string NormalAttributes() { return Capability("sgr0") + Capability("op"); }

bool HasFlag(const char* name) { return tigetflag(name) > 0; }

}  // namespace vt
