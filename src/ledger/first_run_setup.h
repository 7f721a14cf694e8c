// The first-run question and the creation of missing data files.
#pragma once

namespace morvane {

enum class FirstRunOutcome {
    ready,      // every data file that could be made exists
    cancelled,  // the user declined the first-run question: nothing was made
    unwritable, // files are missing and the data folder cannot be written: the user was told
};

// When zcgl.edb is missing, asks the first-run question; Cancel creates
// nothing. Then every one of the seven data files that is missing is created
// (record files empty, preset files with "自定义"), each on its own, each
// whole or not at all, and existing files are left alone. When a file is
// missing and the data folder cannot be written, says so, naming the folder,
// and creates nothing. A balance file without a record beside stored entries
// (lost and made anew) gets the balance of the stored entries.
FirstRunOutcome first_run_setup();

}  // namespace morvane
