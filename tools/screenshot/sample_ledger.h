// A household's ledger of the year 2026 up to 21 December, written into a
// data folder for the pictures: the daily lunches and groceries, the rent and
// the bills, the salary and a few extras, three deleted expenses in the
// recycle bin, and preset lists with the household's usual ways.
#pragma once

namespace morvane {

// Writes the seven data files and the expense bin into the data folder
// (data_file_path); false when a file cannot be made.
bool write_sample_ledger();

// Empties both entry files, as a first run leaves them.
bool empty_entry_files();

}  // namespace morvane
