// The rollback journal that makes a change of a record file whole or absent
// across a kill or a crash. Before a change rewrites bytes of the file, the
// bytes it will overwrite and the file's length are written to a file beside
// it (the record file's path and "-journal") and synced; then the file is
// changed and synced; removing the journal (and syncing the folder) is the
// moment the change counts. A journal found later was left by a process that
// died part-way: whoever next holds the whole file puts the saved bytes back
// and removes it. Record files are never renamed, so other processes' locks
// keep guarding the file they have open.
//
// A change that only completes together with a change of another file (the
// balance with its entry) names witnesses: the state of one record of that
// other file that shows the other change was made. A left journal whose
// witnesses all hold is then kept (removed without putting anything back),
// and so such a journal, once its change is made, is only removed: should a
// power cut bring it back, it keeps the file as it is. The other file lies
// in the same folder, and the journal names it by its file name only; the
// file itself may witness only the whole new bytes of a record its change
// rewrites in place. The files of one such change may share one journal,
// each finding its own part under its own journal name
// (write_shared_file_journal).
//
// A journal is read and written through one buffer (journal_format.h), and
// its claims are checked against the file before anything is put back: a
// journal that would grow the file beyond the bytes it saved, shrink it below
// its fields, change its layout, or name anything but a plain file beside it
// is refused (-22, the file untouched), like a record file that claims more
// than it holds. Internal to the store.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "store/record_file.h"
#include "store/record_store.h"

namespace morvane::store {

struct SavedRange {
    int64_t offset;
    std::string bytes;
};

struct JournalContent {
    int64_t original_length = 0;
    std::vector<SavedRange> ranges;
    std::vector<ChangeWitness> witnesses;
};

JournalPlace journal_place_of(const Text& record_path);

// Adds the bytes of [offset, offset + length) as the file holds them now
// (fewer where the file ends first), read in pieces of at most `piece` bytes.
int32_t save_range(int fd, int64_t offset, int64_t length, int64_t piece, std::vector<SavedRange>& ranges);

// The store reads record files in pieces of at most this many bytes.
inline constexpr int64_t read_piece_limit = 163840;

// Writes the journal and syncs it and its folder. The caller holds the whole
// file. Witness paths must lie in the record file's folder (-4 otherwise).
int32_t write_journal(const JournalPlace& place, const JournalContent& content);

// A span of the record file that a journal saves.
struct SavedSpan {
    int64_t offset;
    int64_t length;
};

// Whether the journal's new name is made lasting (its folder synced) before
// it returns, or by the caller, who writes several journals and then syncs
// their folder once (sync_journal_folder), before any of the files changes.
enum class FolderSync { now, by_caller };
// write_journal for spans of the file as it holds them now (fewer bytes where
// it ends first), copied through one buffer of the largest span's size (at
// most read_piece_limit bytes), or through the caller's (in pieces of its
// size, its bytes overwritten): memory does not grow with the spans.
int32_t write_file_journal(int fd, const JournalPlace& place, int64_t original_length, std::span<const SavedSpan> spans,
                           std::span<const ChangeWitness> witnesses = {}, FolderSync folder = FolderSync::now);
int32_t write_file_journal(int fd, const JournalPlace& place, int64_t original_length, std::span<const SavedSpan> spans,
                           std::span<const ChangeWitness> witnesses, std::span<char> buffer,
                           FolderSync folder = FolderSync::now);
int32_t sync_journal_folder(const JournalPlace& place);

// One file's part of a journal that the files of one change share.
struct SharedJournalPart {
    int fd;  // the record file, held whole
    const JournalPlace* place;
    int64_t original_length;
    std::span<const SavedSpan> spans;
};

// One journal for the files of a change, all in one folder: written and
// synced once, then given every file's journal name as a hard link, so that
// each file finds its part where it finds a journal of its own. The folder
// is left to the caller (sync_journal_folder), as with FolderSync::by_caller.
// Only for witnessed changes: a journal still named by another file is only
// ever removed, never made to stop counting (remove_journal), which
// witnesses make safe. On a failure no name is left; where the file system
// cannot link names none is left either, the result is 0 and `linked`
// false: each file is then to get a journal of its own.
int32_t write_shared_file_journal(std::span<const SharedJournalPart> parts, std::span<const ChangeWitness> witnesses,
                                  bool& linked);

// The change is on disk: syncs the record file, then makes the journal stop
// counting (its first bytes overwritten and synced) and removes it.
int32_t finish_journal(int fd, const JournalPlace& place);
// finish_journal for a record file synced already.
int32_t remove_finished_journal(const JournalPlace& place);

// Only removes the journal. For a journal whose witnesses hold: should a
// power cut bring it back (its removal lasts only once the folder is next
// synced), it keeps the new bytes, as long as they still hold then. Also for
// a journal written whose file has not changed.
int32_t unlink_journal(const JournalPlace& place);

// Puts back what the journal saved (after a change that failed part-way, or
// one that a killed process left), syncs and removes the journal. A journal
// that is not whole was being written when its writer died, before the file
// changed: it is only removed. With witnesses that all hold, nothing is put
// back. The caller holds the whole file.
int32_t recover_from_journal(int fd, const JournalPlace& place);

// Puts back the saved bytes regardless of witnesses (the change's own
// process gives up on it).
int32_t roll_back_journal(int fd, const JournalPlace& place);

bool journal_exists(const JournalPlace& place);

// Syncs the data of a changed file: 0 or the file-system failure's code.
// The descriptor is noted as synced (unwritten_since_sync).
int32_t sync_file(int fd);

}  // namespace morvane::store
