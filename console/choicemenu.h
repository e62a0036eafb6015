// A menu of fields laid out in a grid, one of which the user picks.
#pragma once

void InitChoiceMenu();
