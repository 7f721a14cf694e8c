// The store's in-memory state: the open record files and which one is
// current. Internal to the store.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "store/record_format.h"
#include "store/record_store.h"

namespace morvane::store {

// One span of bytes held locked through the lock table (a single byte for
// the header and record locks, the lock bytes of a run of records for a
// batch read), and how many more times it was taken since.
struct HeldLock {
    int64_t position;
    int64_t length;
    int32_t extra_holds;
};

// A record file's path, its journal's (the path and "-journal") and the
// folder that holds both.
struct JournalPlace {
    Text record;
    Text journal;
    Text folder;
};

// One range of the whole-file lock.
struct LockRange {
    int64_t start;
    int64_t end;  // one past the last byte
    bool taken;
};

// What record_file_info gives (the header as read at open, its counters not
// kept up to date here), and the state of the open file.
struct RecordFile : RecordFileInfo {
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    int fd = -1;
    int auxiliary_fd = -1;
    dev_t device = 0;
    ino_t inode = 0;

    std::vector<Text> folded_names;
    // The field that the last name asked for named: a search tests a million
    // records by the same name, and folding it each time would cost more
    // than the test.
    mutable Text last_field_name;
    mutable const FieldDescriptor* last_named_field = nullptr;

    int32_t cursor = 0;

    // Locks: spans held through the table, the nesting of the whole-file
    // lock (1 from the start for files that take no locks) and its ranges.
    std::vector<HeldLock> held_locks;
    int32_t whole_file_depth = 0;
    std::vector<LockRange> whole_file_ranges;

    // Set while this process holds a change of the file whose bytes a journal
    // already saved (begin_file_change .. end_file_change): the operations
    // inside neither journal nor sync on their own; the change's end does.
    bool change_saved = false;
    // The first record that journal saved (0: the whole file): the change
    // writes, drops and moves no record before it.
    int32_t change_saved_from = 0;
    // Whether that journal names witnesses (its end then need not make it
    // stop counting before removing it), and whether sync_file_change has put
    // the change on the disk (its end syncs again only what was written since).
    bool change_witnessed = false;
    bool change_synced = false;
    // Where a change's journal lies (record_journal.h), worked out at open:
    // looking for one, as every new lock does, and ending a change then
    // allocate nothing.
    JournalPlace journal;

    // During find_record: the bytes of the record under test.
    const std::string_view* record_image = nullptr;

    int64_t record_position(int64_t record) const { return data_start + record * header.record_length; }
};

struct RecordStore {
    std::vector<std::unique_ptr<RecordFile>> files;
    int current = -1;

    RecordFile* current_file() { return current >= 0 ? files[current].get() : nullptr; }
};

// The process's one store.
RecordStore& record_store();

inline RecordFile* current_file() { return record_store().current_file(); }

// The open file that close_record_file(name) would close: 0, or -67 when
// none has that name.
int32_t find_open_file(std::string_view name, RecordFile*& file);

// Reads the record count and next record id (8 bytes at offset 16); the
// caller holds the header lock. 0 or -65.
int32_t read_counters(RecordFile& file, int32_t& record_count, int32_t& next_record_id);

// The record count as record_count takes it: under the header lock, with
// at least 2000 ms of retries; 0 when negative or on failure.
int32_t counted_records(RecordFile& file, int32_t& count);

// The field named by a selector, or null: a Text names it by name, a number
// by its number from 1. wrong_kind is set for a selector of another kind.
const FieldDescriptor* find_field(const RecordFile& file, const TypedValue& selector, bool& wrong_kind);

}  // namespace morvane::store
