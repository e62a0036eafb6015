// Cursor shapes to terminal cursor styles.
#include "console/terminal/cursorstyle.h"

namespace vt {
namespace {

// The colour adapter's cell has 8 scan lines and starts with lines 6-7;
// the monochrome one 14 lines and 11-12.
struct Adapter {
  int cellLines, startShapeFrom, startShapeTo;
};
constexpr Adapter Colour{8, 6, 7}, Mono{14, 11, 12};

}  // namespace

CursorStyle StyleOfShape(std::uint8_t startLine, std::uint8_t endLine, bool monochrome) {
  if (startLine > endLine) return CursorStyle::Hidden;
  const Adapter& a = monochrome ? Mono : Colour;
  if (startLine == a.startShapeFrom && endLine == a.startShapeTo) return CursorStyle::Default;
  const int lines = (endLine < a.cellLines ? endLine : a.cellLines - 1) - startLine + 1;
  return lines * 2 >= a.cellLines ? CursorStyle::Block : CursorStyle::Underline;
}

int DecscusrOfStyle(CursorStyle style) {
  switch (style) {
    case CursorStyle::Block:
      return 2;
    case CursorStyle::Underline:
      return 4;
    default:
      return 0;
  }
}

}  // namespace vt
