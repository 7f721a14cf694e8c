// The record store: the process's open record files, one of which is current,
// each with its cursor (the number of its current record).
//
// Every operation works directly on the file under byte-range locks, so that
// several processes can share a file: nothing is cached, every change is
// written at once. Every operation except store_error_message leaves the
// calling thread's store error code behind: 0 on success, a negative code
// on failure (store_error_message gives its text). Operations that return
// bool return true exactly when that code is 0.
//
// Use from one thread only; the store has no lock of its own.
//
// Locks: one byte per record (the first byte of its record id), one byte for
// the header counters (offset 16), and a whole-file lock (bytes 0..0x7FFFFFFE)
// for purging. They are open-file-description locks (fcntl F_OFD_SETLK),
// exclusive (shared for a file opened read-only, which still keeps every
// writer out) and never waited for in the kernel; a refused lock is retried for
// lock_wait_time() milliseconds (0 by default: not retried), except that
// record_count retries for at least 2000 ms.
//
// Share modes of open_record_file:
//   1 (default): others may read and write; byte-range locks keep the file
//     consistent. Implemented with flock(LOCK_SH), so it coexists with other
//     mode-1 opens and is refused while someone holds the file in modes 2-4.
//   2 (others may not read), 3 (others may not write), 4 (no sharing):
//     Linux has no share modes; these take flock(LOCK_EX), which refuses
//     every other open of the file through this store (-12). That is
//     stricter than modes 2 and 3 promise, never looser. Modes 2 and 4 take
//     no byte-range locks (nobody else can have the file open).
//   Programs that do not use this store are not kept out by any mode.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>
#include <string_view>
#include <vector>

#include "store/record_format.h"
#include "values/text_file.h"
#include "values/typed_value.h"

namespace morvane {

// ---- the store error code ----

// The calling thread's store error code.
int32_t store_error_code();

// The message of a code: empty for 0, "未知错误" for a code without one.
Text store_error_message(int32_t code);

// ---- creating a file ----

// Writes a new, empty record file (replacing any file of that name). The
// list of fields ends at the first FieldInf with an empty name. A path
// without extension gets ".EDB". Fields of type 11 or 12 make an auxiliary
// file (".EDT") beside it. Does not open the file.
// The file appears whole or not at all, even across a kill or a crash: it is
// written under another name in the same folder, synced and then renamed. A
// file that is open through the store (here or in another process) is not
// replaced: -12. With ExistingFile::keep a file of that name, whatever it
// holds, wins: it stays untouched and the result is -12.
bool create_record_file(std::string_view path, std::span<const FieldInf> fields,
                        ExistingFile existing = ExistingFile::replace);
bool create_record_file(std::string_view path, std::initializer_list<FieldInf> fields,
                        ExistingFile existing = ExistingFile::replace);

// ---- opening and closing ----

// Opens a record file and makes it current with its cursor at 0. A path
// without extension gets ".EDB"; relative paths are taken against the
// current directory. A file that is already open (the same device and inode,
// by whatever path) fails with -38 and changes nothing.
//   alias: a second name for close_record_file (must follow the field-name
//     character rule, else -24);
//   read_only: opens for reading; a file shorter than its record count then
//     fails with -48 and nothing is repaired; writes fail with -6;
//   share_mode: 1..4, see above (any other value counts as 4);
//   reserved: an unused argument position;
//   password: protected ("WCDB") files are not supported: they fail with -78;
//   index_files: index files are not supported: naming any fails with -30.
bool open_record_file(std::string_view path, std::string_view alias = {}, bool read_only = false,
                      int32_t share_mode = 1, const TypedValue& reserved = {},
                      std::string_view password = {}, std::span<const Text> index_files = {});

// Opens a file to be read: for writing, as open_record_file(path, alias)
// does, so that whatever a killed change left is put right first; or, when
// writing is refused (-6: a read-only medium or folder, a file without write
// permission), for reading only, so that the books can still be looked at.
// Writes then fail with -6.
bool open_record_file_to_read(std::string_view path, std::string_view alias = {});

// Closes the file named by alias, base name (path without directory and
// extension) or full path, searched from the most recently opened file
// back, all compared without regard to case; with no name, the current file.
// Closing the current file leaves no file current. A name that matches
// nothing does nothing. The store error code is 0 afterwards.
void close_record_file(std::string_view name = {});

// ---- the current file and its cursor ----

// Makes the open file that the name stands for (found as close_record_file
// finds it) the current one, its cursor where it was; -67 when no open file
// has that name, and the current file stays.
bool select_record_file(std::string_view name);

bool has_current_record_file();

// The current file's cursor: -1 before the first record, record_count()
// after the last one; 0 when there is no current file.
int32_t record_cursor();

// Cursor to 0 (-67 with no current file).
void go_to_first_record();

// Moves the cursor by n, clamped to -1..count. Fails with -26 going forward
// from at or beyond the end (or in an empty file), with -25 going backward
// from before the first record (or in an empty file); the cursor then stays.
bool skip_records(int32_t n = 1);

// The number of records, those marked deleted included; read from the file
// each time under the header lock. 0 on failure.
int32_t record_count();

// Appends a record (its new id, then zero bytes) and makes it current.
bool add_blank_record();

// ---- fields ----

// Names a field: by its name (compared without regard to case) or by its
// number counting from 1. A TypedValue selector of another kind than Text or
// a number raises the fatal runtime error (code 11) when used.
class FieldRef {
public:
    FieldRef(const char* name) : selector_(TypedValue::of_text(name)) {}
    FieldRef(std::string_view name) : selector_(TypedValue::of_text(Text(name))) {}
    FieldRef(const Text& name) : selector_(TypedValue::of_text(name)) {}
    FieldRef(int32_t number) : selector_(TypedValue::of_integer(number)) {}
    FieldRef(TypedValue selector) : selector_(std::move(selector)) {}
    const TypedValue& selector() const { return selector_; }

private:
    TypedValue selector_;
};

// The field of the current record as a value of the field's kind. On a
// failure (no record at the cursor: -60 / -10; a short read: -46) the empty
// value of the field's kind. With no current file or an unknown field it
// raises the fatal runtime error. Costs one record lock, one read, one
// unlock; during find_record it reads the record image instead.
TypedValue read_field(const FieldRef& field);

// Several fields of the current record under one record lock and one read;
// each value, and the error code left behind, is what the same sequence of
// read_field calls would give (the code is that of the last field). When
// memory runs out (-45) every value is the empty value of its field's kind,
// or there are no values at all when not even room for them could be had.
std::vector<TypedValue> read_fields(std::span<const FieldRef> fields);
std::vector<TypedValue> read_fields(std::initializer_list<FieldRef> fields);

// The list fill in one call: what `count` rounds of
//     values = read_fields(fields); visit(values); skip_records(1);
// would give while no other process changes the file, at the cost of one
// record lock, one read and one unlock per chunk of records (up to 163840
// bytes of them) instead of per record, and one read of the record count
// per call instead of per record.
//   - visit is called once per round, in file order, exactly count times
//     unless a lock is refused: deleted records are visited as they are,
//     records that the file has lost to a cut give the empty values and
//     codes of read_fields (-10, -46), and once the cursor is at the end
//     (or before the first record of an empty file) each further round
//     visits the empty values that read_fields gives there (-10; -60 before
//     the first record). During visit, record_cursor() is the number of the
//     record visited and store_error_code() the code read_fields would have
//     left for it. visit runs with no lock held; it must not use the store
//     otherwise (no opening, closing, moving the cursor or reading).
//   - Afterwards the cursor is where the skip_records calls would leave it,
//     and the code is that of the last of them: 0, or -26 when the cursor
//     had reached the end before the rounds were used up.
//   - The record count is read once, at the start (under the header lock,
//     with the 2000 ms of retries of record_count; its failure visits
//     nothing and leaves the cursor). Records that another process appends
//     after that are not visited, as a fill that took record_count() first
//     does not visit them either.
//   - A chunk's lock is one byte-range lock from the lock byte of its first
//     record to that of its last, so it is refused while another process
//     holds any of those records (or the whole file), and retried as long
//     as lock_wait_time() allows. When it is finally refused, the call ends
//     with that lock's code (-13): visit has seen every record before the
//     chunk and none of it, and the cursor is at the chunk's first record,
//     so a later call from there goes on where this one stopped. (The
//     per-record sequence would instead visit the refused record with empty
//     values and carry on.) A chunk holds at most 163840 / record length
//     records, at least one.
//   - Share modes 2 and 4 take no locks here either.
//   - count <= 0 does nothing (code 0), even with no current file. Otherwise
//     no current file or an unknown field raises the fatal runtime error,
//     as read_fields does.
//   - When memory runs out, in the store or in visit (a std::bad_alloc it
//     throws), the call ends with -45; the rounds visited so far stand.
// Returns the number of times visit was called.
int32_t read_records(int32_t count, std::span<const FieldRef> fields,
                     const std::function<void(std::span<const TypedValue>)>& visit);
int32_t read_records(int32_t count, std::initializer_list<FieldRef> fields,
                     const std::function<void(std::span<const TypedValue>)>& visit);

// The stored bytes of the records from the cursor on (from 0 when it is
// negative), up to `count` of them or the end of the file, for callers that
// keep records as they are and decode fields later with stored_field_value.
// The record count is read once at the start; the records are read in the
// chunks of read_records, each under one lock, one read and one unlock, and
// visit gets each chunk: `records` of them, record length bytes each, whole
// (id included), and returns true to go on, false to stop there. Bytes that
// the file has lost to a cut read as zero, which decode as the empty values
// read_field gives there. During visit, record_cursor() is the chunk's first
// record; visit runs with no lock held and must not use the store.
// Afterwards the cursor is after the last record visited. A refused chunk
// lock ends the call with its code, the cursor at that chunk. -67 with no
// current file. A chunk whose read fails ends the call with -62, the cursor
// at that chunk, the chunk not visited. Returns the number of records visited.
using RecordBytesVisit = std::function<bool(std::string_view bytes, int32_t records)>;
int32_t read_record_bytes(int32_t count, const RecordBytesVisit& visit);

// The descriptor of a field of the current file; none with no current file
// or an unknown field (no fatal error: the caller decides). Leaves the store
// error code alone unless memory runs out (-45, none).
std::optional<FieldDescriptor> current_field_descriptor(const FieldRef& field);

// The value that read_field gives for the field of a record whose stored
// bytes (the whole record, id first) are `record`: the empty value of the
// field's kind when the bytes end before the field. Needs no open file.
// Leaves the store error code alone unless memory runs out (-45, empty).
TypedValue stored_field_value(const FieldDescriptor& field, std::string_view record);

// Writes a field of the current record. A value of the field's kind is used
// as it is; numbers are converted between numeric kinds (floats to integers
// by truncation toward zero); any other kind fails with -72. No value stands
// for the empty value of the field's kind. A text longer than a Text field
// is cut at its last whole GBK character within the capacity, the rest of
// the field zero bytes. Fails with -66 with no current file, -61 for an
// unknown field, -60 with no record at the cursor.
bool write_field(const FieldRef& field, const std::optional<TypedValue>& value = std::nullopt);

// ---- deletion, purge, search ----

// The argument of find_record: a Bool (the same answer for every record), or
// a routine called once per record tested that yields a Bool. Any other
// value or result raises the fatal runtime error. While the routine runs,
// read_field of the current file reads the record under test.
class Condition {
public:
    using Routine = std::function<TypedValue()>;
    Condition(bool answer) : value_(TypedValue::of_bool(answer)) {}
    Condition(TypedValue value) : value_(std::move(value)) {}
    Condition(const char*) = delete;  // would quietly become a Bool
    template <class F>
        requires std::is_invocable_r_v<TypedValue, F&> && (!std::is_same_v<std::decay_t<F>, bool>) &&
                 (!std::is_same_v<std::decay_t<F>, TypedValue>) && (!std::is_same_v<std::decay_t<F>, Condition>)
    Condition(F routine) : routine_(std::move(routine)) {}

    bool is_routine() const { return static_cast<bool>(routine_); }
    const TypedValue& value() const { return value_; }
    const Routine& routine() const { return routine_; }

private:
    TypedValue value_;
    Routine routine_;
};

// Marks the current record deleted (negates its record id; an id already
// negative stays). The record stays counted and readable until purged.
// With a condition: marks, under the whole-file lock, every record from the
// first on for which it holds.
bool delete_record();
bool delete_record(const Condition& condition);

// Removes every record marked deleted, keeping the order of the others,
// under the whole-file lock, through one buffer of at most 163840 bytes.
// The cursor ends at 0. A purge that fails part-way keeps every record that
// was not marked deleted, each exactly once as far as the file allows (see
// record_purge.cpp). Inside a change that saved only the records from one
// on (save_records_for_change), only those are looked at and dropped: the
// ones before it stay as they are, marked or not.
bool purge_deleted_records();

// Moves the cursor to the first record, from the cursor on (from 0 when it
// is negative), for which the condition holds. Without a match the result is
// false with code 0 and the cursor stays.
bool find_record(const Condition& condition);

// ---- changes that are whole or absent ----
//
// The operations above write in place: a kill part-way can leave a blank or
// half-written record, a half-done purge. The ones below are whole or absent
// across a kill at any moment and across other processes, and are on disk
// (fdatasync) when they report success. A change part-way is undone from a
// rollback journal beside the file (its path and "-journal") by the next
// process that opens the file for writing or takes one of its locks.

// Whether a journal lies beside the record file: a change of it under way
// in another process, or one that a killed process left for the next
// writable open to put right.
bool journal_lies_beside(std::string_view record_path);

// A field and the value to store in it.
struct FieldValue {
    FieldRef field;
    TypedValue value;
};

// Appends a record holding the values (every other field empty) and makes
// it current. The whole record is written past the counted records and
// synced, and only then counted (header and record lock, as
// add_blank_record). expected_id, when not 0: the id the record must
// receive; when the file's next record id differs, nothing is written and
// the result is -63. The values are checked first (-61, -72: nothing written).
bool append_record(std::span<const FieldValue> values, int32_t expected_id = 0);
bool append_record(std::initializer_list<FieldValue> values, int32_t expected_id = 0);

// Rewrites fields of the cursor's record in place, all of them or none
// (under the whole-file lock, the record saved in the journal first).
bool rewrite_record(std::span<const FieldValue> values);
bool rewrite_record(std::initializer_list<FieldValue> values);

// The cursor's record as rewrite_record(values) would leave it, id included,
// without writing anything: the witness of a change that completes with it.
bool rewritten_record(std::span<const FieldValue> values, Bytes& record);

// Removes the cursor's record: what delete_record and then
// purge_deleted_records leave (every record marked deleted goes too), made
// in one step under the whole-file lock. The cursor ends at 0.
bool remove_record();

// The record id of the cursor's record is current_record_id() (below).

// What shows that a change of another file was made: the record with this
// id, in the file at path (absolute, in the same folder as the changed file:
// save_file_for_change gives -4 otherwise), is there live (with exactly these
// bytes, when image is not empty), or is not there at all (neither live nor
// marked deleted). The changed file itself may witness only the whole new
// bytes of a record its change rewrites (present, with the image): the
// change then counts once that write is whole.
struct ChangeWitness {
    enum class Kind : uint32_t { record_present = 1, record_absent = 2 };
    Kind kind = Kind::record_present;
    Text path;
    int32_t record_id = 0;
    Bytes image;

    friend bool operator==(const ChangeWitness&, const ChangeWitness&) = default;
};

// A change of the current file made of any operations of this store, whole
// or absent. Meant for small files: every byte of the file is saved.
//   begin_file_change: takes the whole-file lock (waiting as long as
//     lock_wait_time() allows); other processes wait meanwhile. Read what
//     the change needs now: nobody else can change the file until the end.
//   save_file_for_change: saves the file in the journal; write after it.
//     With witnesses, a kill before end_file_change keeps the new bytes when
//     every witness holds, and puts the old ones back otherwise: so a change
//     can complete with a change of another file (the balance with its
//     entry), whose own last step is the moment both count.
//   end_file_change: keep = true syncs the file (unless sync_file_change
//     did and nothing was written since) and removes the journal; false puts
//     back the bytes saved. Releases the lock. Call it with the same file
//     current (select_record_file) and in every case once begun.
//     A journal without witnesses stops counting (its first bytes
//     overwritten and synced) before it goes. One with witnesses is only
//     removed: should a power cut bring it back, its witnesses still hold and
//     it keeps the new bytes. That asks of the caller that nothing break a
//     witness before the folder is synced again, which every later journal
//     saved in the folder does before its file changes (save_*_for_change,
//     rewrite_record, a purge that moves records), as sync_file_folder does.
bool begin_file_change();
bool save_file_for_change(std::span<const ChangeWitness> witnesses = {});
bool end_file_change(bool keep);
// Puts what the change of the current file has written so far on the disk,
// the journal kept: a change that counts only with another file's step must
// be on the disk before that step is, or a power cut could keep the step and
// lose the change its journal no longer guards.
bool sync_file_change();

// save_file_for_change for a change of some records of a larger file:
// saves only the counters and the records from `first_record` on (none when
// it is the count), so the change may then only write those records, append,
// drop records from there on, and set the counters.
bool save_records_for_change(int32_t first_record, std::span<const ChangeWitness> witnesses = {});

// What one file of a change saves, for save_files_for_change.
//   file: the open file, named as select_record_file names it, begun;
//   first_record: -1 for every byte of the file (save_file_for_change), else
//     the counters and the records from here on (save_records_for_change),
//   record_limit: at most this many of them (0: all to the end), when the
//     change rewrites only those in place.
struct ChangeSave {
    std::string_view file;
    int32_t first_record = -1;
    int32_t record_limit = 0;
    std::span<const ChangeWitness> witnesses;
};
// Saves the files of one change together: each journal written and synced,
// then their folder synced once, before any of the files may be written (a
// journal's name must last a crash before its file changes). Files in one
// folder whose saves name the same witnesses share one journal, written and
// synced once. All or none: on a failure no journal is left and no file is
// saved. The current file stays current.
bool save_files_for_change(std::span<const ChangeSave> saves);

// Syncs the current file's folder, so that the names created and removed in
// it last a crash: a change that could break the witness of a journal only
// removed (end_file_change), and writes no journal of its own first, calls it.
bool sync_file_folder();

// Whether changes are synced to disk before they report success (true by
// default; the ledger never turns it off). Off, a change is still whole or
// absent across a kill, which the page cache survives, but not across a
// power cut: for tests and tools that build large files in bulk.
bool sync_writes();
void set_sync_writes(bool on);

// ---- inspection (tools) ----

struct RecordFileInfo {
    Text full_path;
    Text base_name;
    Text alias;
    bool read_only = false;
    int32_t share_mode = 1;
    // The header as read at open, with the counters read anew.
    FileHeader header;
    std::vector<FieldDescriptor> fields;
    int64_t data_start = 0;
};

// The current file's header (counters read under the header lock) and
// fields. -67 with no current file.
bool record_file_info(RecordFileInfo& info);

// What record_file_info gives of the header, without copying the file's
// names and fields: a change of the books asks for the counters several times.
struct RecordCounters {
    DateTime created = 0.0;
    int32_t record_count = 0;
    int32_t next_record_id = 1;
    int32_t record_length = 4;
};

// The current file's counters, read under the header lock, its creation
// moment and record length. -67 with no current file.
bool record_file_counters(RecordCounters& counters);

// The record id of the cursor's record, negative for a record marked
// deleted; 0 on failure (-67, -60, -62).
int32_t current_record_id();

// ---- locking ----

// Milliseconds for which a refused lock is retried: 0 (the default) not at
// all, -1 without end.
int32_t lock_wait_time();
void set_lock_wait_time(int32_t milliseconds);

// Milliseconds between two tries of a refused lock: 0 (the default) for 20
// to 39. Another process that makes change after change holds its lock
// nearly all the time, releasing it for a moment between two; a waiter that
// sleeps 20 ms between tries seldom hits such a moment, one that tries
// every millisecond or two does, and so gets its turn within its wait.
int32_t lock_retry_pause();
void set_lock_retry_pause(int32_t milliseconds);

}  // namespace morvane
