// The recycle bins (zcgl.del.edb, zrgl.del.edb): record files beside the
// data that keep each deleted entry with the moment of its deletion, so that
// a deletion can be undone. A bin is made when it is first needed; it keeps
// at least the last 1,000 deletions, and every deletion of the last 180 days.
#pragma once

#include <cstdint>
#include <vector>

#include "ledger/entry_identity.h"
#include "ledger/entry_kinds.h"
#include "store/record_store.h"

namespace morvane {

inline constexpr int32_t bin_kept_deletions = 1000;
inline constexpr int32_t bin_kept_days = 180;

// The aliases under which a change holds the entry file and the bin open at
// once, to move between them with select_record_file.
inline constexpr const char* entry_file_alias = "账目";
inline constexpr const char* bin_file_alias = "回收站";

// The bin's fields in the columns of the bin window: 删除时间, then the entry's four.
std::vector<FieldRef> bin_fields(const EntryKind& kind);

// Opens the kind's bin under bin_file_alias and makes it current, creating
// it first when it is missing and `create` is true. False with the store's
// code (-22 for a file that is not a bin of the kind) when it cannot be
// opened; nothing is then open.
bool open_bin(const EntryKind& kind, bool create, int32_t& store_code);

// Gives in `first` the first record of the current file (the bin) before
// `limit` that is marked deleted, or `limit` when there is none; the cursor
// stays where it was. The bin's own changes leave no record marked, but a
// bin that a program before them left half-erased may hold some, and every
// purge drops them. 0, or the store's code when the records cannot all be
// read: a record unread may be marked, so a change must not save the bin
// from `first` on then.
int32_t first_marked_record(int32_t limit, int32_t& first);

// The bin's own removals below (trim, erase, empty) are each one change of
// the bin, whole or absent across a kill: the bin is held whole from finding
// its records to the end, what the removal moves is saved in the bin's
// journal first, and the change counts once the journal is gone.

// Removes from the current file (the bin) the oldest deletions beyond the
// kept ones: those that are neither among the last bin_kept_deletions nor
// younger than bin_kept_days days at `now`.
bool trim_bin(DateTime now);

// The bin's records in file order (oldest deletion first), each as the
// values of bin_fields. A missing bin is an empty one; false with the
// store's code (and no records) when it, or any of its records, cannot be read.
bool read_bin(const EntryKind& kind, std::vector<std::vector<TypedValue>>& records, int32_t& store_code);

// What a bin holds in outline: records counted, and the id its next record
// gets (which only appends move on). A missing bin holds none.
struct BinOutline {
    int32_t records = 0;
    int32_t next_record_id = 0;
    friend bool operator==(const BinOutline&, const BinOutline&) = default;
};
bool read_bin_outline(const EntryKind& kind, BinOutline& outline, int32_t& store_code);
// The outline of the current file (a bin, open); false when it cannot be read.
bool current_bin_outline(BinOutline& outline);

// Removes the records that the keys (over bin_fields) stand for; gives how
// many it found and removed (0 when it failed). Keys that match nothing are
// skipped.
int32_t erase_from_bin(const EntryKind& kind, const std::vector<RowKey>& keys, int32_t& store_code);

// Removes every record of the bin.
bool empty_bin(const EntryKind& kind, int32_t& store_code);

}  // namespace morvane
