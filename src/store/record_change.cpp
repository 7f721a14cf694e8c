// The changes that are whole or absent across a kill: appending a whole
// record, rewriting one in place, and a journaled change of a whole small
// file. remove_record is with the purge it shares (record_purge.cpp).
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "store/byte_order.h"
#include "store/field_values.h"
#include "store/file_io.h"
#include "store/journal_format.h"
#include "store/record_file.h"
#include "store/record_journal.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"
#include "values/fatal_error.h"

namespace morvane {

namespace {

using store::RecordFile;

// Stores the values into a record image at their fields' offsets. Every value
// is checked before anything is written: an unknown field gives -61, a value
// that does not fit its field's kind -72.
int32_t put_values(const RecordFile& file, std::span<const FieldValue> values, std::string& record) {
    for (const FieldValue& item : values) {
        bool wrong_kind = false;
        const FieldDescriptor* field = store::find_field(file, item.field.selector(), wrong_kind);
        if (wrong_kind) fatal_runtime_error(11, "所提供参数的数据类型不符合要求");
        if (!field) return -61;
        std::string bytes;
        if (int32_t code = store::encode_field(*field, item.value, bytes)) return code;
        if (field->offset + bytes.size() > record.size()) return -47;  // a layout the open let through
        std::memcpy(record.data() + field->offset, bytes.data(), bytes.size());
    }
    return 0;
}

int32_t write_code(int error_number) {
    int32_t code = store::file_system_code(error_number);
    return code == -1 ? -63 : code;
}

// Both counters in one write of 8 bytes; nothing here allocates.
int32_t write_counters(RecordFile& file, int32_t count, int32_t next_id) {
    char counters[8];
    byte_order::put_le(counters, 4, static_cast<uint32_t>(count));
    byte_order::put_le(counters + 4, 4, static_cast<uint32_t>(next_id));
    return store::write_at(file.fd, counters, 8, record_format::counters_offset) < 0 ? write_code(errno) : 0;
}

// Under the header lock and the new record's lock: the whole record past the
// counted ones, synced, then both counters in one write. Until the counters
// land the record is bytes beyond the count, which nobody reads and the next
// writable open cuts off. When the counters cannot be written or synced the
// old ones go back: an append that fails must not have added its record, or
// the change of the books around it would undo the balance under an entry
// that stays.
int32_t append_whole(RecordFile& file, std::string& record, int32_t count, int32_t next_id) {
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const int64_t position = file.record_position(count);
    if (status.st_size < position) return -10;
    byte_order::put_i32(record, 0, next_id);
    const bool sync = !file.change_saved;
    if (store::write_at(file.fd, record.data(), record.size(), position) < 0) return write_code(errno);
    if (sync)
        if (int32_t code = store::sync_file(file.fd)) return code;
    int32_t code = write_counters(file, count + 1, next_id + 1);
    if (code == 0 && sync) code = store::sync_file(file.fd);
    if (code != 0) {
        if (write_counters(file, count, next_id) == 0 && sync) store::sync_file(file.fd);
        return code;
    }
    file.cursor = count;
    return 0;
}

int32_t append(RecordFile& file, std::span<const FieldValue> values, int32_t expected_id) {
    if (file.read_only) return -6;
    std::string record(static_cast<size_t>(file.header.record_length), '\0');
    if (int32_t code = put_values(file, values, record)) return code;
    if (int32_t code = store::lock_header(file)) return code;
    int32_t count = 0, next_id = 0;
    int32_t code = store::read_counters(file, count, next_id);
    if (code == 0) {
        if (count < 0) count = 0;
        if (next_id < 1) next_id = 1;
        if (expected_id != 0 && next_id != expected_id) code = -63;
    }
    if (code == 0 && (code = store::lock_record(file, count)) == 0) {
        code = append_whole(file, record, count, next_id);
        store::unlock_record(file, count);
    }
    store::unlock_header(file);
    return code;
}

// The cursor's record as it is now, with the values stored into it.
int32_t record_with_values(const RecordFile& file, std::span<const FieldValue> values, std::string& record) {
    if (file.cursor < 0) return -60;
    record.assign(static_cast<size_t>(file.header.record_length), '\0');
    ssize_t got = store::read_at(file.fd, record.data(), record.size(), file.record_position(file.cursor));
    if (got < 0) return store::file_system_code(errno);
    if (got != static_cast<ssize_t>(record.size())) return -60;
    return put_values(file, values, record);
}

struct WholeFileHold {
    RecordFile& file;
    ~WholeFileHold() { store::unlock_whole_file(file); }
};

// The record is saved in the journal, then written whole; a failed write is
// undone from the journal.
int32_t rewrite(RecordFile& file, std::span<const FieldValue> values) {
    if (file.cursor < 0) return -60;
    if (file.read_only) return -6;
    if (int32_t code = store::lock_whole_file(file)) return code;
    WholeFileHold hold{file};
    const int64_t position = file.record_position(file.cursor);
    std::string record;
    if (int32_t code = record_with_values(file, values, record)) return code;
    if (file.change_saved) {
        return store::write_at(file.fd, record.data(), record.size(), position) < 0 ? write_code(errno) : 0;
    }
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const store::SavedSpan span{position, static_cast<int64_t>(record.size())};
    if (int32_t code = store::write_file_journal(file.fd, file.journal, status.st_size, {&span, 1})) return code;
    if (store::write_at(file.fd, record.data(), record.size(), position) < 0) {
        int32_t code = write_code(errno);
        store::roll_back_journal(file.fd, file.journal);
        return code;
    }
    return store::finish_journal(file.fd, file.journal);
}

// What the journal of one file of a change saves. first_record < 0: every
// byte of the file.
struct ChangeJournal {
    int64_t original_length = 0;
    std::vector<store::SavedSpan> spans;
};

int32_t plan_change_journal(const RecordFile& file, const ChangeSave& save, ChangeJournal& journal) {
    if (file.whole_file_depth < 1) return -28;
    if (file.read_only) return -6;
    struct stat status {};
    if (store::file_io().fstat(file.fd, &status) != 0) return store::file_system_code(errno);
    const bool whole = save.first_record < 0;
    const int64_t from = whole ? 0 : std::min<int64_t>(file.record_position(save.first_record), status.st_size);
    const int64_t to = whole || save.record_limit <= 0
                           ? status.st_size
                           : std::min<int64_t>(file.record_position(int64_t{save.first_record} + save.record_limit),
                                               status.st_size);
    journal.original_length = status.st_size;
    if (!whole) journal.spans.push_back({record_format::counters_offset, 8});
    if (from < to) journal.spans.push_back({from, to - from});
    return 0;
}

// Whether the files to save can share one journal: two or more in one
// folder, all witnessed alike.
bool can_share_journal(std::span<RecordFile* const> files, std::span<const ChangeSave> saves,
                       std::span<const size_t> chosen) {
    if (chosen.size() < 2 || chosen.size() > store::max_shared_journal_files) return false;
    const size_t first = chosen.front();
    if (saves[first].witnesses.empty()) return false;
    return std::all_of(chosen.begin(), chosen.end(), [&](size_t i) {
        return files[i]->journal.folder == files[first]->journal.folder &&
               std::ranges::equal(saves[i].witnesses, saves[first].witnesses);
    });
}

// Writes the chosen files' journals and syncs them, leaving their folder to
// the caller: one shared journal where they can share it and the file system
// links names, else one each.
// Gives in `written` the files whose journal names now exist.
int32_t write_change_journals(std::span<RecordFile* const> files, std::span<const ChangeSave> saves,
                              std::span<const size_t> chosen, std::vector<size_t>& written) {
    std::vector<ChangeJournal> journals(chosen.size());
    for (size_t n = 0; n < chosen.size(); ++n)
        if (int32_t code = plan_change_journal(*files[chosen[n]], saves[chosen[n]], journals[n])) return code;
    if (can_share_journal(files, saves, chosen)) {
        std::vector<store::SharedJournalPart> parts;
        for (size_t n = 0; n < chosen.size(); ++n) {
            const RecordFile& file = *files[chosen[n]];
            parts.push_back({file.fd, &file.journal, journals[n].original_length, journals[n].spans});
        }
        bool linked = false;
        if (int32_t code = store::write_shared_file_journal(parts, saves[chosen.front()].witnesses, linked))
            return code;
        if (linked) {
            written.assign(chosen.begin(), chosen.end());
            return 0;
        }
    }
    for (size_t n = 0; n < chosen.size(); ++n) {
        const RecordFile& file = *files[chosen[n]];
        if (int32_t code = store::write_file_journal(file.fd, file.journal, journals[n].original_length,
                                                     journals[n].spans, saves[chosen[n]].witnesses,
                                                     store::FolderSync::by_caller))
            return code;
        written.push_back(chosen[n]);
    }
    return 0;
}

// The journals first, synced; then every folder they lie in once (a
// change's files share one); only then do the files count as saved. A file
// saved already in this change stays as it is.
int32_t save_together(std::span<RecordFile* const> files, std::span<const ChangeSave> saves) {
    std::vector<size_t> chosen, written;
    chosen.reserve(files.size());
    written.reserve(files.size());  // nothing below may run out of memory with a journal left behind
    for (size_t i = 0; i < files.size(); ++i)
        if (!(files[i]->whole_file_depth > 0 && files[i]->change_saved)) chosen.push_back(i);
    int32_t code =
        store::unless_memory_fails([&] { return write_change_journals(files, saves, chosen, written); });
    for (size_t n = 0; n < written.size() && code == 0; ++n) {
        const store::JournalPlace& place = files[written[n]]->journal;
        const bool folder_synced_already = std::any_of(written.begin(), written.begin() + n, [&](size_t other) {
            return files[other]->journal.folder == place.folder;
        });
        if (!folder_synced_already) code = store::sync_journal_folder(place);
    }
    if (code) {
        // Nothing has been written to the files: their journals only go.
        for (size_t i : written) store::unlink_journal(files[i]->journal);
        return code;
    }
    for (size_t i : written) {
        files[i]->change_saved = true;
        files[i]->change_saved_from = std::max(saves[i].first_record, 0);
        files[i]->change_witnessed = !saves[i].witnesses.empty();
        files[i]->change_synced = false;
    }
    return 0;
}

// A change synced by sync_file_change and not written since is on the disk
// already. A kept journal with witnesses (kept because the step they witness
// was made, so they hold) is only removed, or on a failure left for whoever
// comes next, who keeps the change by its witnesses; one without stops
// counting first, and a failure to make its change lasting undoes it.
int32_t end_change(RecordFile& file, bool keep) {
    int32_t code = 0;
    if (file.change_saved) {
        if (keep) {
            if (!file.change_synced || !store::unwritten_since_sync(file.fd)) code = store::sync_file(file.fd);
            if (file.change_witnessed) {
                if (code == 0) code = store::unlink_journal(file.journal);
            } else if (code == 0) {
                code = store::remove_finished_journal(file.journal);
            }
        }
        if (!keep || (code != 0 && !file.change_witnessed)) {
            int32_t undone = store::roll_back_journal(file.fd, file.journal);
            if (code == 0) code = undone;
        }
        file.change_saved = false;
        file.change_saved_from = 0;
        file.change_witnessed = false;
        file.change_synced = false;
    }
    store::unlock_whole_file(file);
    return code;
}

template <class Operation>
bool on_current_file(Operation operation) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    try {
        return store::finish(operation(*file));
    } catch (const std::bad_alloc&) {
        return store::finish(-45);
    }
}

}  // namespace

bool append_record(std::span<const FieldValue> values, int32_t expected_id) {
    return on_current_file([&](RecordFile& file) { return append(file, values, expected_id); });
}

bool append_record(std::initializer_list<FieldValue> values, int32_t expected_id) {
    return append_record(std::span<const FieldValue>(values.begin(), values.size()), expected_id);
}

bool rewrite_record(std::span<const FieldValue> values) {
    return on_current_file([&](RecordFile& file) { return rewrite(file, values); });
}

bool rewrite_record(std::initializer_list<FieldValue> values) {
    return rewrite_record(std::span<const FieldValue>(values.begin(), values.size()));
}

bool rewritten_record(std::span<const FieldValue> values, Bytes& record) {
    return on_current_file([&](RecordFile& file) { return record_with_values(file, values, record); });
}

bool begin_file_change() {
    return on_current_file([](RecordFile& file) { return file.read_only ? -6 : store::lock_whole_file(file); });
}

bool save_files_for_change(std::span<const ChangeSave> saves) {
    store::set_error(0);
    try {
        std::vector<RecordFile*> files;
        for (const ChangeSave& save : saves) {
            if (save.first_record < -1 || save.record_limit < 0) return store::finish(-60);
            RecordFile* file = nullptr;
            if (int32_t code = store::find_open_file(save.file, file)) return store::finish(code);
            if (std::find(files.begin(), files.end(), file) != files.end()) return store::finish(-28);
            files.push_back(file);
        }
        return store::finish(save_together(files, saves));
    } catch (const std::bad_alloc&) {
        return store::finish(-45);
    }
}

namespace {
// The current file alone.
bool save_current_file(int32_t first_record, std::span<const ChangeWitness> witnesses) {
    return on_current_file([&](RecordFile& file) {
        RecordFile* const files[] = {&file};
        const ChangeSave save{file.full_path, first_record, 0, witnesses};
        return save_together(files, {&save, 1});
    });
}
}  // namespace

bool save_file_for_change(std::span<const ChangeWitness> witnesses) { return save_current_file(-1, witnesses); }

bool save_records_for_change(int32_t first_record, std::span<const ChangeWitness> witnesses) {
    if (first_record < 0) {
        store::set_error(0);
        return store::finish(-60);
    }
    return save_current_file(first_record, witnesses);
}

bool sync_file_change() {
    return on_current_file([](RecordFile& file) {
        const int32_t code = store::sync_file(file.fd);
        if (code == 0 && file.change_saved) file.change_synced = true;
        return code;
    });
}

bool sync_file_folder() {
    return on_current_file([](RecordFile& file) { return store::sync_journal_folder(file.journal); });
}

bool end_file_change(bool keep) {
    return on_current_file([&](RecordFile& file) { return end_change(file, keep); });
}

}  // namespace morvane
