// Cursor shapes as terminal cursor styles.
#include "console/terminal/cursorstyle.h"

#include <gtest/gtest.h>

#include "casename.h"

namespace vt {
namespace {

// Checks how a PC cursor shape, given as first and last scan line, becomes a terminal cursor
// style, and which DECSCUSR parameter stands for the style. The adapter kind is part of the input
// because the same lines mean different things on cells of different height.
struct ShapeCase {
  std::uint8_t start, end;
  bool monochrome;
  CursorStyle style;
};

void PrintTo(const ShapeCase& c, std::ostream* out) {
  *out << "lines " << int{c.start} << " to " << int{c.end} << (c.monochrome ? " mono" : " colour");
}

class CursorStyleTest : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(CursorStyleTest, Style) {
  const ShapeCase c = GetParam();
  EXPECT_EQ(StyleOfShape(c.start, c.end, c.monochrome), c.style)
      << int{c.start} << "-" << int{c.end} << (c.monochrome ? " mono" : " colour");
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, CursorStyleTest,
    ::testing::Values(
        ShapeCase{6, 7, false, CursorStyle::Default},  // the start shape
        ShapeCase{11, 12, true, CursorStyle::Default},
        ShapeCase{15, 0, false, CursorStyle::Hidden},  // HideCursor
        ShapeCase{15, 0, true, CursorStyle::Hidden}, ShapeCase{8, 7, false, CursorStyle::Hidden},
        ShapeCase{0, 7, false, CursorStyle::Block}, ShapeCase{4, 7, false, CursorStyle::Block},
        ShapeCase{0, 13, true, CursorStyle::Block}, ShapeCase{7, 7, false, CursorStyle::Underline},
        ShapeCase{5, 7, false, CursorStyle::Underline},
        ShapeCase{6, 7, true, CursorStyle::Underline},  // thin on a 14-line cell
        ShapeCase{6, 13, true, CursorStyle::Block}, ShapeCase{12, 13, true, CursorStyle::Underline},
        ShapeCase{11, 12, false, CursorStyle::Underline}),
    ByPrintedCase{});

// 0 restores the terminal's own cursor; 2 and 4 are the steady forms, 1 and 3 the blinking ones.
// Hidden is not asked for, as DECSCUSR has no parameter for it.
TEST(CursorStyleTest, DecscusrParameters) {
  EXPECT_EQ(DecscusrOfStyle(CursorStyle::Default), 0);
  EXPECT_EQ(DecscusrOfStyle(CursorStyle::Block), 2);
  EXPECT_EQ(DecscusrOfStyle(CursorStyle::Underline), 4);
}

}  // namespace
}  // namespace vt
