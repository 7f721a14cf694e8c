// purge_deleted_records: removes the records marked deleted and compacts the
// file in place.
//
// How a purge that breaks off keeps every live record. The walk moves kept
// records towards the front through one buffer: the read position runs
// ahead of the write position, so a record is only ever overwritten after it
// has been read, and only by records that were read later than it (whose
// originals lie further on). The record count and the file length change
// only once the whole walk has succeeded. So when a read or a write fails,
// the file still counts every slot it had, and every live record is in it:
// either already copied below the write position, or still at its own place
// (a record whose copy did not fully land keeps its original, which lies at
// or beyond where the copy was going). What lies between the write and the
// read position are stale slots: deleted records, originals of records
// already copied, and at most one slot torn by a short write. The repair
// pass marks those deleted, so that each live record is counted once and the
// next purge removes them; if the repair itself fails, live records may be
// counted twice, but none is lost.
//
// That repair keeps records but cannot undo a kill. So the purge first saves
// what it will overwrite, from the first record it drops to the end, and the
// counters, in the rollback journal (record_journal.h): a purge killed at any
// moment is put back by the next process that takes the file's locks, and a
// purge that fails is put back at once. The journal is copied from the file
// through the walk's one buffer, so memory stays one chunk however long the
// tail; the walk starts at the first dropped record, since the records before
// it stay where they are.
//
// The record a removal drops with the marked ones is dropped by its place,
// not marked first: it is one write fewer, and a removal that breaks off
// leaves it as it was.
//
// Writing to a temporary file and renaming it over the record file was not
// chosen: other processes that have the file open would keep the old file
// and their byte-range locks would no longer guard the new one.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/read_buffer.h"
#include "store/record_journal.h"
#include "store/record_file.h"
#include "store/record_locks.h"
#include "store/record_store.h"
#include "store/store_errors.h"

namespace morvane {

namespace {

using store::RecordFile;

constexpr int64_t purge_buffer_limit = 163840;

struct Walk {
    RecordFile& file;
    int64_t length;        // record length
    store::ReadBuffer buffer;  // one chunk of records, as read
    int64_t read_pos;      // end of what has been read
    int64_t write_pos;     // end of the compacted records
    int32_t kept = 0;
    bool removed = false;
    int64_t also_position = -1;  // the record dropped with the marked ones, or -1
    int64_t chunk_pos = 0;       // where the chunk in the buffer lies in the file
};

// The slot lies inside the buffer (slot < its records), so no bounds are checked.
int32_t id_in(const Walk& walk, int32_t slot) {
    return byte_order::get_i32(walk.buffer.view(), static_cast<size_t>(slot * walk.length));
}

bool kept_slot(const Walk& walk, int32_t slot) {
    return id_in(walk, slot) >= 0 && walk.chunk_pos + slot * walk.length != walk.also_position;
}

// After a failure: marks every slot in [from, to) deleted, except those that
// hold a live record's only copy (pending says which).
template <class Pending>
void mark_stale_slots(Walk& walk, int64_t from, int64_t to, Pending pending) {
    for (int64_t position = from; position < to; position += walk.length) {
        if (pending(position)) continue;
        char bytes[4];
        if (store::read_at(walk.file.fd, bytes, 4, position) != 4) continue;
        int32_t id = byte_order::get_i32(std::string_view(bytes, 4), 0);
        if (id <= 0) continue;
        std::string negated(4, '\0');
        byte_order::put_i32(negated, 0, -id);
        store::write_at(walk.file.fd, negated.data(), 4, position);
    }
}

void mark_stale_slots(Walk& walk) {
    mark_stale_slots(walk, walk.write_pos, walk.read_pos, [](int64_t) { return false; });
}

// Writes the kept records of the chunk at the write position, run by run in
// the order of their destinations. Runs that would land where they already
// are (everything before the first deleted record) are not written.
int32_t copy_kept_records(Walk& walk, int64_t chunk_pos, int32_t records) {
    int64_t destination = walk.write_pos;
    int64_t landed = 0;  // bytes of this chunk's kept records now at their destination
    int32_t code = 0;
    for (int32_t slot = 0; slot < records && code == 0;) {
        if (!kept_slot(walk, slot)) {
            walk.removed = true;
            ++slot;
            continue;
        }
        int32_t run_start = slot;
        while (slot < records && kept_slot(walk, slot)) ++slot;
        int64_t bytes = (slot - run_start) * walk.length;
        int64_t source = chunk_pos + run_start * walk.length;
        if (destination != source) {
            size_t written = 0;
            if (store::write_at(walk.file.fd, walk.buffer.data() + run_start * walk.length, bytes, destination,
                                &written) < 0)
                code = store::file_system_code(errno);
            landed += written;
        } else {
            landed += bytes;
        }
        destination += bytes;
    }
    if (code == 0) {
        int32_t kept_here = static_cast<int32_t>((destination - walk.write_pos) / walk.length);
        walk.write_pos = destination;
        walk.kept += kept_here;
        return 0;
    }

    // The records of this chunk whose copies did not land keep their
    // originals; every other slot from the last whole copy on is stale.
    int64_t copied = landed / walk.length;
    walk.write_pos += copied * walk.length;
    int32_t first_pending = records;  // the slot of the first kept record whose copy did not land
    for (int32_t slot = 0, rank = 0; slot < records; ++slot)
        if (kept_slot(walk, slot) && rank++ == copied) {
            first_pending = slot;
            break;
        }
    auto pending = [&](int64_t position) {
        if (position < chunk_pos) return false;
        int64_t slot = (position - chunk_pos) / walk.length;
        return slot >= first_pending && slot < records && kept_slot(walk, static_cast<int32_t>(slot));
    };
    mark_stale_slots(walk, walk.write_pos, walk.read_pos, pending);
    return code;
}

int32_t walk_records(Walk& walk, int32_t count) {
    const int32_t chunk = static_cast<int32_t>(walk.buffer.size() / walk.length);
    for (int32_t done = 0; done < count;) {
        int32_t records = std::min(chunk, count - done);
        int64_t chunk_pos = walk.read_pos;
        size_t bytes = static_cast<size_t>(records * walk.length);
        if (store::read_at(walk.file.fd, walk.buffer.data(), bytes, chunk_pos) != static_cast<ssize_t>(bytes)) {
            mark_stale_slots(walk);
            return -62;
        }
        walk.read_pos += bytes;
        walk.chunk_pos = chunk_pos;
        done += records;
        if (int32_t code = copy_kept_records(walk, chunk_pos, records)) return code;
    }
    return 0;
}

// The new count first: once it is written the records beyond it no longer
// count, and a failed truncation leaves only bytes that the next open cuts.
int32_t commit(Walk& walk) {
    std::string bytes(4, '\0');
    byte_order::put_i32(bytes, 0, walk.kept);
    if (store::write_at(walk.file.fd, bytes.data(), 4, record_format::counters_offset) != 4) {
        int32_t code = store::file_system_code(errno);
        mark_stale_slots(walk);
        return code;
    }
    if (store::truncate_at(walk.file.fd, walk.write_pos) != 0) return store::file_system_code(errno);
    return 0;
}

// The number of the first record marked deleted (or of the walk's `also`
// record, when it comes first), read through the walk's buffer; -1 when there
// is none. only_tail: every record from it to the end is dropped too.
int32_t first_dropped(Walk& walk, int32_t count, int32_t& first, bool& only_tail) {
    const int32_t chunk = static_cast<int32_t>(walk.buffer.size() / walk.length);
    first = -1;
    only_tail = false;
    for (int32_t start = 0; start < count; start += chunk) {
        const int32_t records = std::min(chunk, count - start);
        const size_t bytes = static_cast<size_t>(records * walk.length);
        walk.chunk_pos = walk.file.record_position(start);
        if (store::read_at(walk.file.fd, walk.buffer.data(), bytes, walk.chunk_pos) != static_cast<ssize_t>(bytes))
            return -62;
        for (int32_t slot = 0; slot < records; ++slot) {
            const bool kept = kept_slot(walk, slot);
            if (first >= 0 && kept) return 0;  // records move: only_tail stays false
            if (first < 0 && !kept) first = start + slot;
        }
    }
    only_tail = first >= 0;
    return 0;
}

// When nothing after the first dropped record is kept, nothing moves: the
// lower count alone removes the records beyond it (the next writable open
// cuts off bytes past the count), so the 4 bytes of the count, synced, are
// the whole change and no journal is needed. The old count goes back if the
// change cannot be made lasting.
int32_t cut_tail(RecordFile& file, int32_t count, int32_t first) {
    // Nothing here allocates: running out of memory cannot stop it between
    // the lower count and the old one put back.
    auto write_count = [&file](int32_t value) {
        char bytes[4];
        byte_order::put_le(bytes, 4, static_cast<uint32_t>(value));
        return store::write_at(file.fd, bytes, 4, record_format::counters_offset) == 4
                   ? 0
                   : store::file_system_code(errno);
    };
    if (int32_t code = write_count(first)) return code;
    int32_t code = store::sync_file(file.fd);
    if (code == 0 && store::truncate_at(file.fd, file.record_position(first)) != 0) code = store::file_system_code(errno);
    if (code != 0 && write_count(count) == 0) store::sync_file(file.fd);
    return code;
}

// Saves, before anything moves, the counters and every byte from the first
// dropped record to the end of the file, through pieces of one chunk.
int32_t save_for_purge(Walk& walk, int64_t from) {
    struct stat status {};
    if (store::file_io().fstat(walk.file.fd, &status) != 0) return store::file_system_code(errno);
    const store::SavedSpan spans[] = {{record_format::counters_offset, 8}, {from, status.st_size - from}};
    return store::write_file_journal(walk.file.fd, walk.file.journal, status.st_size, spans, {}, walk.buffer.span());
}

// The walk's buffer is made before anything is written, so that running out
// of memory never stops a purge half-way. It holds a chunk of records, or
// all it will read when they are fewer (a balance file holds one or two, a
// change of a bin saves its last record): a purge of a few records need not
// claim the memory of a large file's.
Walk start_walk(RecordFile& file, int32_t records, int32_t also) {
    Walk walk{file, file.header.record_length, {}, file.data_start, file.data_start};
    const int64_t chunk = std::clamp<int64_t>(purge_buffer_limit / walk.length, 1, std::max(records, 1));
    walk.buffer.set_size(static_cast<size_t>(chunk * walk.length));
    walk.also_position = also >= 0 ? file.record_position(also) : -1;
    return walk;
}

// Walks the records from `first` on (those before it stay where they are).
int32_t compact(Walk& walk, int32_t first, int32_t count) {
    walk.read_pos = walk.write_pos = walk.file.record_position(first);
    walk.kept = first;
    if (int32_t code = walk_records(walk, count - first)) return code;
    return walk.removed ? commit(walk) : 0;
}

// `also`: a record to drop with the marked ones (-1 for none).
int32_t purge(RecordFile& file, int32_t also) {
    int32_t count = 0, next_id = 0;
    if (int32_t code = store::read_counters(file, count, next_id)) return code;
    count = std::max(count, 0);
    if (also >= count) return -60;
    if (file.change_saved) {
        // The change that holds the file has saved what it may change: the
        // records from the first it saved on, before which it drops nothing
        // (but the record it names). So the walk starts there, and a bin that
        // gives up its newest record reads only that one.
        const int32_t first = std::min(file.change_saved_from, also >= 0 ? also : count);
        Walk walk = start_walk(file, count - first, also);
        return compact(walk, first, count);
    }
    Walk walk = start_walk(file, count, also);
    int32_t first = -1;
    bool only_tail = false;
    if (int32_t code = first_dropped(walk, count, first, only_tail)) return code;
    if (first < 0) return 0;  // nothing to drop: nothing is written
    if (only_tail) return cut_tail(file, count, first);
    if (int32_t code = save_for_purge(walk, file.record_position(first))) return code;
    // From here on nothing allocates; a failure puts the saved bytes back.
    int32_t code = compact(walk, first, count);
    if (code == 0) code = store::finish_journal(file.fd, file.journal);
    if (code != 0) store::roll_back_journal(file.fd, file.journal);
    return code;
}

bool purge_with(int32_t also_cursor) {
    store::set_error(0);
    RecordFile* file = store::current_file();
    if (!file) return store::finish(-67);
    if (file->read_only) return store::finish(-6);
    if (also_cursor && file->cursor < 0) return store::finish(-60);
    if (int32_t code = store::lock_whole_file(*file)) return store::finish(code);
    int32_t code = 0;
    try {
        code = purge(*file, also_cursor ? file->cursor : -1);
    } catch (const std::bad_alloc&) {
        code = -45;
    }
    file->cursor = 0;
    store::unlock_whole_file(*file);
    return store::finish(code);
}

}  // namespace

bool purge_deleted_records() { return purge_with(false); }

bool remove_record() { return purge_with(true); }

}  // namespace morvane
