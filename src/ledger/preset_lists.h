// The four preset lists of the entry forms (组合框1..4) and their files
// pz1.ini..pz4.ini: one item a line, each line ended by "\r\n".
#pragma once

#include "ui/handlers.h"

namespace morvane {

// Fills the four ComboBoxes from their files (a missing file gives an empty
// list). A file larger than a list can be (over 1 MiB), or one that is there
// but cannot be read, is not loaded: a box says so, and saves leave it alone.
void load_preset_lists();

// A pick in a ComboBox: its item's text goes to the custom edit box; item 0
// opens that box, empty and focused, for typing.
void select_preset(const Widget& combo);

// A double-click on a custom edit box: OK appends its text to the ComboBox,
// Cancel deletes the ComboBox's selected item.
void edit_preset_list(const Widget& edit_box);

// Writes every list with at least one item back to its file, then says so;
// a file that cannot be written is named instead of the success message.
// What is written is the file as it is now with this copy's additions and
// deletions since it loaded (or last saved) the list, so that another copy's
// saved changes stay; the list then shows what was written.
void save_preset_lists();

}  // namespace morvane
