// A menu of fields laid out in a grid, one of which the user picks.
#pragma once

#include <cstdint>

// Flags added to the item number when the menu is left towards a
// neighbouring menu or for help.
constexpr std::uint16_t MenuBackFlag = 0x100;     // Left (one column) or Up (one row)
constexpr std::uint16_t MenuForwardFlag = 0x200;  // Right (one column) or Down (one row)
constexpr std::uint16_t MenuHelpFlag = 0x8000;    // "?"

// How a call of the menu treats the keys that may leave it.
struct ChoiceMenuOptions {
  // Esc may abandon a one-row menu of several items. The program's own
  // menus leave it off: their one-row prompts must be answered.
  bool MenuEscape = false;
};

// The menu keeps nothing between calls; what a call may do comes with it.
void InitChoiceMenu();

// Shows `count` items in a grid inside the current console window and lets
// the user pick one. `items` points at the first item, a length byte
// followed by its characters; item i begins (i - 1) * itemSize bytes later
// (an array of ShortString works with itemSize sizeof(ShortString)).
// Items fill the grid column by column from window column `left` and row
// `top`, each column `fieldWidth` cells wide. `choice` holds the item to
// highlight on entry and the result on return: the item confirmed, 0 when
// abandoned, or an item plus one of the flags above. With `showOnly` the
// menu is drawn and the call returns without reading a key.
void ChoiceMenu(int left, int top, int fieldWidth, int columnsWanted, int itemSize,
                const std::uint8_t* items, int count, std::uint16_t& choice, bool showOnly,
                std::uint8_t normalAttr, std::uint8_t highlightAttr, bool markFirstLetters,
                ChoiceMenuOptions options = {});
