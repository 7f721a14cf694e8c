// The rollback journal's own layout (record_journal.h says what it is for),
// written and read in pieces so that a journal of any size costs one buffer
// of memory. Internal to the store.
//
//   "MVRJ", version 1 (u32 each), the record file's original length (i64),
//   the range count (u32), per range: its offset in the record file (i64),
//   its length (u32) and its bytes; the witness count (u32), per witness:
//   its kind (u32), record id (u32), file name and image (each a u32 length
//   and bytes); then the crc32 of everything before it (u32).
//
// Version 2 is one journal that the files of one change share, each file
// finding it under its own journal name (hard links of one file, written
// and synced once): after "MVRJ", 2 comes the file count (u32), per file
// its plain name (a u32 length and bytes), original length, range count
// and ranges as above; then the witnesses, which hold for every file, and
// the crc32. A file reads only its own part; a shared journal without one
// is refused (-22). Older builds refuse version 2 (-23), leaving file and
// journal alone.
//
// A witness is named by a plain file name in the journal's own folder: the
// other file of a change lies beside this one, and a name cannot reach
// anything else. It may name the journal's own record file only with an
// image (record_journal.h), which older builds refuse (-22), leaving file
// and journal alone.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_store.h"

namespace morvane::store {

// What a journal may claim. Its checksum keeps out random damage, not a
// crafted file or one that a faulty disk half-synced: these bound what
// reading one allocates (a journal's size itself is not bounded: a purge
// saves the whole tail of the file).
inline constexpr uint32_t max_journal_ranges = 1024;
inline constexpr int64_t max_journal_range_length = int64_t{1} << 30;  // longer spans are split
inline constexpr uint32_t max_journal_witnesses = 64;
inline constexpr size_t max_witness_name_length = 255;
inline constexpr int64_t max_witness_bytes = int64_t{1} << 20;  // all names and images together
inline constexpr uint32_t max_shared_journal_files = 8;

// Whether a name may stand for a witness's file: a plain name, no folder.
bool is_plain_file_name(std::string_view name);

// One saved range as a journal holds it.
struct JournalRange {
    int64_t offset = 0;      // in the record file
    int64_t length = 0;
    int64_t journal_at = 0;  // where its bytes lie in the journal
};

// A journal as read, its saved bytes left in the journal file. The
// witnesses' `path` holds the file name the journal gives.
struct JournalClaims {
    int64_t original_length = 0;
    std::vector<JournalRange> ranges;
    std::vector<ChangeWitness> witnesses;
};

// What a journal file turned out to be.
//   torn: its checksum does not match; it was being written when its writer
//     died, before the file changed.
//   refused: whole, but not a journal this store wrote (another magic or
//     version, fields that run past its end, claims beyond the bounds above).
enum class JournalKind { whole, torn, refused };

struct ReadJournal {
    JournalKind kind = JournalKind::torn;
    int32_t refusal = 0;  // the store code for a refused journal
    JournalClaims claims;
};

// Reads the journal file (checksum first, in pieces): 0, or a file-system
// failure's code. own_name: the plain name of the record file whose part of
// a shared journal is wanted.
int32_t read_journal_file(int journal_fd, std::string_view own_name, ReadJournal& journal);

// A span of the record file to save, and where its bytes come from.
struct RangeSource {
    int64_t offset = 0;
    int64_t length = 0;
    std::string_view bytes;  // the bytes themselves; empty: read them from the record file
};

// Writes a whole journal to journal_fd (from its start): bytes read from
// record_fd through `buffer`, in pieces of its size, each span as the file
// holds it (fewer bytes where the file ends first). Witness paths are
// written as given (file names). 0 or a file-system failure's code.
int32_t write_journal_file(int journal_fd, int record_fd, int64_t original_length, std::span<const RangeSource> ranges,
                           std::span<const ChangeWitness> witnesses, std::span<char> buffer);

// One record file's part of a shared journal.
struct JournalSection {
    std::string_view name;  // the record file's plain name
    int record_fd = -1;     // where spans without bytes of their own are read
    int64_t original_length = 0;
    std::span<const RangeSource> ranges;
};

// write_journal_file for the parts of 2 to max_shared_journal_files files
// (version 2): -60 for another count, -4 for a name that is not plain.
int32_t write_shared_journal_file(int journal_fd, std::span<const JournalSection> sections,
                                  std::span<const ChangeWitness> witnesses, std::span<char> buffer);

}  // namespace morvane::store
