// Daily copies of the data files, so that a damaged or mistaken state of the
// books can be undone by copying the files of a day back beside the program.
#pragma once

#include "values/typed_value.h"

namespace morvane {

// The folder beside the data files that holds one subfolder per day.
inline constexpr const char* backup_folder = "backup";
// How many day folders are kept: the most recent ones.
inline constexpr int kept_backup_days = 14;

// Copies the seven data files into backup/YYYY-MM-DD (the day of `today`),
// unless they equal the most recent copy byte for byte; then drops the
// oldest day folders beyond the kept number. A start with none of the files
// (a first run) copies nothing. Each file lands whole (written beside its
// name, synced, renamed), so a kill leaves the day's earlier copy or the new
// one. False when a copy could not be made; the data files are only read.
bool back_up_data_files(DateTime today);

}  // namespace morvane
