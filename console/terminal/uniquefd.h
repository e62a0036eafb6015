// The terminal back end uses the console's owned file descriptor.
#pragma once

#include "console/uniquefd.h"

namespace vt {
using ::UniqueFd;
}  // namespace vt
