#!/usr/bin/env python3
"""Renders a cell dump of the emulated PC text screen as an SVG picture.

The dump comes from build/bench/screenshot_dump (its header comment gives
the format): a header line, then one line per row of character/attribute
pairs. Each cell is drawn as the PC would show it: the attribute's
background colour (bits 4-6), its foreground colour (bits 0-3) and the
code page 437 character as its Unicode glyph, in a monospace font on a
fixed grid; the cursor is the PC's underline cursor.

    tools/screenshot.py screen.dump docs/screenshot.svg
"""

import argparse
import sys
from xml.sax.saxutils import escape

# The PC's 16 colours: black, blue, green, cyan, red, magenta, brown, light
# grey, then the bright forms.
PALETTE = [
    "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
    "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
]

# Glyphs of the control range 00h-1Fh, which Python's cp437 codec maps to
# control characters rather than to the symbols the screen shows.
LOW_GLYPHS = (
    " ☺☻♥♦♣♠•◘○◙♂♀♪♫☼"
    "►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
)

CELL_W = 10   # pixels per column
CELL_H = 20   # pixels per row
FONT_SIZE = 16.6  # about 10 pixels of advance in the usual monospace fonts
BASELINE = 15  # from the top of a cell
FONT = "'DejaVu Sans Mono', 'Liberation Mono', Menlo, Consolas, monospace"


def glyph(byte):
    """The Unicode character shown for a display-memory byte."""
    if byte < 0x20:
        return LOW_GLYPHS[byte]
    if byte == 0x7F:
        return "⌂"
    if byte == 0xFF:
        return "\u00a0"
    return bytes([byte]).decode("cp437")


def read_dump(path):
    with open(path, encoding="ascii") as f:
        lines = f.read().split("\n")
    head = lines[0].split()
    if len(head) != 6 or head[0] != "velm-screen":
        raise ValueError(f"{path}: not a screen dump")
    cols, rows, cur_col, cur_row, visible = (int(v) for v in head[1:])
    cells = []
    for r in range(rows):
        line = lines[1 + r]
        if len(line) != cols * 4:
            raise ValueError(f"{path}: row {r + 1} has {len(line) // 4} cells, not {cols}")
        cells.append([(int(line[i:i + 2], 16), int(line[i + 2:i + 4], 16))
                      for i in range(0, len(line), 4)])
    return cols, rows, (cur_col, cur_row, bool(visible)), cells


def runs(items, key):
    """Splits a row into maximal runs of equal key: (start, end, key)."""
    start = 0
    for i in range(1, len(items) + 1):
        if i == len(items) or key(items[i]) != key(items[start]):
            yield start, i, key(items[start])
            start = i


def render(cols, rows, cursor, cells):
    width, height = cols * CELL_W, rows * CELL_H
    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'viewBox="0 0 {width} {height}">',
        f'<rect width="{width}" height="{height}" fill="{PALETTE[0]}"/>',
        '<g shape-rendering="crispEdges">',
    ]
    # Backgrounds: one rectangle per run of equal background colour.
    for r, row in enumerate(cells):
        for start, end, bg in runs(row, lambda cell: cell[1] >> 4 & 7):
            if bg != 0:
                out.append(f'<rect x="{start * CELL_W}" y="{r * CELL_H}" '
                           f'width="{(end - start) * CELL_W}" height="{CELL_H}" '
                           f'fill="{PALETTE[bg]}"/>')
    out.append("</g>")
    # Characters: one text element per word (a run of non-blank cells of one
    # colour), placed at its column and stretched to its cells, so that the
    # grid holds whatever the font's advance width is.
    out.append(f'<g font-family="{escape(FONT)}" '
               f'font-size="{FONT_SIZE}" xml:space="preserve">')
    for r, row in enumerate(cells):
        shown = [glyph(byte) for byte, _ in row]
        blank = [g.isspace() for g in shown]
        for start, end, (fg, is_blank) in runs(
                list(range(cols)), lambda c: (row[c][1] & 15, blank[c])):
            if is_blank:
                continue
            text = escape("".join(shown[start:end]))
            out.append(f'<text x="{start * CELL_W}" y="{r * CELL_H + BASELINE}" '
                       f'textLength="{(end - start) * CELL_W}" lengthAdjust="spacingAndGlyphs" '
                       f'fill="{PALETTE[fg]}">{text}</text>')
    out.append("</g>")
    # The cursor: the PC's two-line underline in the cell's foreground colour.
    cur_col, cur_row, visible = cursor
    if visible and 1 <= cur_col <= cols and 1 <= cur_row <= rows:
        fg = cells[cur_row - 1][cur_col - 1][1] & 15
        out.append(f'<rect x="{(cur_col - 1) * CELL_W}" y="{cur_row * CELL_H - 4}" '
                   f'width="{CELL_W}" height="3" fill="{PALETTE[fg]}"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main():
    parser = argparse.ArgumentParser(description="Render a velm screen dump as SVG.")
    parser.add_argument("dump", help="cell dump written by screenshot_dump")
    parser.add_argument("svg", help="SVG file to write")
    args = parser.parse_args()
    try:
        cols, rows, cursor, cells = read_dump(args.dump)
    except (OSError, ValueError) as e:
        print(f"screenshot.py: {e}", file=sys.stderr)
        return 1
    with open(args.svg, "w", encoding="utf-8") as f:
        f.write(render(cols, rows, cursor, cells))
    return 0


if __name__ == "__main__":
    sys.exit(main())
