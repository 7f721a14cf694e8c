// Daily copies of the data files, so that a damaged or mistaken state of the
// books can be undone by copying the files of a day back into the data folder.
#pragma once

#include "values/typed_value.h"

namespace morvane {

// The folder beside the data files that holds one subfolder per day.
inline constexpr const char* backup_folder = "backup";
// How many day folders are kept: the most recent ones.
inline constexpr int kept_backup_days = 14;

// What came of a backup: nothing to say when the day's copy stands (made
// now, or nothing changed since the last one); else what failed, for the user.
struct BackupResult {
    Text failure;
    bool ok() const { return failure.empty(); }
};

// Copies the data files (the seven, and the two recycle bins when they are
// there) into backup/YYYY-MM-DD (the day of `today`), unless each has the
// size and modification time of its copy in the most recent day folder; then
// drops the oldest day folders beyond the kept number. A start with none of
// the files (a first run) copies nothing.
//
// The copies are the books between two changes, as a restore needs them:
// each record file is opened through the store first (which undoes a change
// that a kill left half-done, from its journal), and held whole while its
// bytes are copied, the balance file throughout, as every change of the books
// holds it from start to end. Another copy's change is waited for as the
// ledger waits for locks. A file unchanged since the last copy is linked to
// that copy instead of copied again. The day folder is made beside its place
// and put there whole, so a kill leaves the day's earlier copy or the new one,
// and a failure leaves the earlier one. The data files are only read (and
// put right from their journals, as any writable open does).
BackupResult back_up_data_files(DateTime today);

// back_up_data_files, with a box once the program's event loop runs when the
// backup failed: the start goes on meanwhile. Nothing is said in a data folder
// that cannot be written, which the start names already.
void back_up_data_files_telling(DateTime today);

}  // namespace morvane
