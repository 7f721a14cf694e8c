#include "store/record_journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/journal_format.h"
#include "store/read_buffer.h"
#include "store/record_format.h"
#include "store/record_locks.h"
#include "store/store_errors.h"

namespace morvane::store {

namespace {

// A created or removed name lasts a crash only once its folder is synced.
int32_t sync_folder_of(const JournalPlace& place) {
    if (!sync_writes()) return 0;
    int fd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return file_system_code(errno);
    int32_t code = file_io().fsync(fd) == 0 ? 0 : file_system_code(errno);
    ::close(fd);
    return code;
}

bool write_all(int fd, std::string_view bytes) {
    for (size_t done = 0; done < bytes.size();) {
        ssize_t put = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            if (put == 0) errno = ENOSPC;
            return false;
        }
        done += static_cast<size_t>(put);
    }
    return true;
}

// The journal stops counting once its magic is overwritten and synced, an
// overwrite in place that costs less than syncing the folder after the
// removal; should the removal itself not last a crash, what comes back is a
// journal that is not whole, which is only removed. When that overwrite
// cannot be synced the magic goes back: the caller then undoes the change
// from the journal, which a journal that is not whole could not do. A
// journal that other files of its change still name (a shared one) is only
// removed under this name: its magic stays theirs until the last name goes.
int32_t remove_journal(const JournalPlace& place) {
    int fd = ::open(place.journal.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return errno == ENOENT ? 0 : file_system_code(errno);
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_nlink > 1) {
        ::close(fd);
        return unlink_journal(place);
    }
    char magic[4] = {};
    const bool magic_read = ::pread(fd, magic, sizeof magic, 0) == static_cast<ssize_t>(sizeof magic);
    const std::string zeros(4, '\0');
    int32_t code = write_all(fd, zeros) ? sync_file(fd) : file_system_code(errno);
    if (code != 0 && magic_read) write_all(fd, std::string_view(magic, sizeof magic));
    forget_descriptor(fd);
    ::close(fd);
    if (code) return code;
    return unlink_journal(place);
}

Text name_of(const Text& path) {
    const size_t slash = path.rfind('/');
    return slash == Text::npos ? path : path.substr(slash + 1);
}

Text folder_of(const Text& path) {
    const size_t slash = path.rfind('/');
    return slash == Text::npos ? Text(".") : slash == 0 ? Text("/") : path.substr(0, slash);
}

Text real_folder(const Text& folder) {
    char resolved[PATH_MAX];
    return realpath(folder.c_str(), resolved) ? Text(resolved) : folder;
}

// The witnesses as the journal names them: their files' names, each file in
// the record file's folder.
int32_t witnesses_by_name(const JournalPlace& place, std::span<const ChangeWitness> witnesses,
                          std::vector<ChangeWitness>& named) {
    for (const ChangeWitness& witness : witnesses) {
        const size_t slash = witness.path.rfind('/');
        ChangeWitness by_name = witness;
        by_name.path = slash == Text::npos ? witness.path : witness.path.substr(slash + 1);
        if (!is_plain_file_name(by_name.path)) return -4;
        if (slash != Text::npos && real_folder(folder_of(witness.path)) != real_folder(place.folder)) return -4;
        named.push_back(std::move(by_name));
    }
    return 0;
}

// A new journal file under the place's name. A name left from before is
// removed, not truncated: it may be one that other files of a change share.
int create_journal_file(const JournalPlace& place) {
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW;
    int fd = ::open(place.journal.c_str(), flags, 0644);
    if (fd < 0 && errno == EEXIST && unlink_journal(place) == 0) fd = ::open(place.journal.c_str(), flags, 0644);
    return fd;
}

// Creates the journal, writes it, and syncs it and (unless the caller does)
// its folder; on a failure the journal is removed again (the record file
// has not changed yet). Gathering the journal's bytes takes memory: running
// out of it is such a failure, not an exception past the open journal.
template <class Write>
int32_t write_synced_journal(const JournalPlace& place, FolderSync folder, Write write) {
    int fd = create_journal_file(place);
    if (fd < 0) return file_system_code(errno);
    int32_t code = unless_memory_fails([&] { return write(fd); });
    if (code == 0) code = sync_file(fd);
    forget_descriptor(fd);
    ::close(fd);
    if (code == 0 && folder == FolderSync::now) code = sync_folder_of(place);
    if (code) unlink_journal(place);
    return code;
}

// ---- recovery ----

// The record file's layout part: everything before its records but the
// counters. 0, or -22 when the file has no layout a journal could belong to.
int32_t layout_end(int fd, int64_t file_length, int64_t& data_start) {
    std::string head(record_format::descriptors_offset, '\0');
    if (read_at(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return -22;
    const int32_t field_count = byte_order::get_i32(head, record_format::field_count_offset);
    if (byte_order::get_u32(head, 0) != record_format::magic || field_count <= 0) return -22;
    data_start = record_format::data_start(field_count);
    return data_start <= file_length ? 0 : -22;
}

// Whether the ranges together cover [from, to).
bool ranges_cover(std::vector<JournalRange> ranges, int64_t from, int64_t to) {
    std::sort(ranges.begin(), ranges.end(),
              [](const JournalRange& a, const JournalRange& b) { return a.offset < b.offset; });
    for (const JournalRange& range : ranges)
        if (range.offset <= from) from = std::max(from, range.offset + range.length);
    return from >= to;
}

// Whether the saved bytes of [from, to) are those the file holds there.
int32_t same_bytes(int fd, int journal, const JournalRange& range, int64_t from, int64_t to, bool& same) {
    std::string saved, held;
    for (int64_t at = from; at < to && same;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(to - at, read_piece_limit));
        saved.resize(part);
        held.resize(part);
        const ssize_t got = ::pread(journal, saved.data(), part, range.journal_at + (at - range.offset));
        if (got < 0) return file_system_code(errno);
        if (got != static_cast<ssize_t>(part)) return -22;
        if (read_at(fd, held.data(), part, at) != static_cast<ssize_t>(part)) return -22;
        same = saved == held;
        at += static_cast<int64_t>(part);
    }
    return 0;
}

// What putting the journal back would do must be what undoing a change of
// this store does: rewrite counters and records, and set the length back to
// one the saved bytes fill. 0, or -22 for a journal that claims more.
int32_t check_claims(int fd, int journal, const JournalClaims& claims) {
    struct stat status {};
    if (file_io().fstat(fd, &status) != 0) return file_system_code(errno);
    const int64_t length = status.st_size;
    int64_t data_start = 0;
    if (int32_t code = layout_end(fd, length, data_start)) return code;
    if (claims.original_length < data_start) return -22;
    for (const JournalRange& range : claims.ranges)
        if (range.offset > claims.original_length - range.length) return -22;
    if (claims.original_length > length && !ranges_cover(claims.ranges, length, claims.original_length)) return -22;
    const int64_t counters_end = record_format::counters_offset + 8;
    for (const JournalRange& range : claims.ranges) {
        const int64_t end = range.offset + range.length;
        bool same = true;
        if (int32_t code = same_bytes(fd, journal, range, range.offset, std::min<int64_t>(end, record_format::counters_offset), same))
            return code;
        if (int32_t code = same_bytes(fd, journal, range, std::max(range.offset, counters_end), std::min(end, data_start), same))
            return code;
        if (!same) return -22;
    }
    return 0;
}

int32_t put_back(int fd, int journal, const JournalClaims& claims) {
    std::string buffer;
    for (const JournalRange& range : claims.ranges) {
        buffer.resize(static_cast<size_t>(std::min<int64_t>(range.length, read_piece_limit)));
        for (int64_t done = 0; done < range.length;) {
            const size_t part = static_cast<size_t>(std::min<int64_t>(range.length - done, read_piece_limit));
            const ssize_t got = ::pread(journal, buffer.data(), part, range.journal_at + done);
            if (got < 0) return file_system_code(errno);
            if (static_cast<size_t>(got) != part) return -22;  // the journal shrank under us
            if (write_at(fd, buffer.data(), part, range.offset + done) < 0) return file_system_code(errno);
            done += got;
        }
    }
    if (truncate_at(fd, claims.original_length) != 0) return file_system_code(errno);
    return sync_file(fd);
}

int32_t recover(int fd, const JournalPlace& place, bool heed_witnesses, int depth);

// What the witness's file shows of its record: for a present witness,
// whether the file holds it live with the witness's bytes (any bytes when the
// witness gives none); for an absent one, whether any record of that id,
// live or marked deleted, is still counted. Only records the file's length
// holds are looked at, whatever its header claims.
bool witness_record_seen(int fd, const ChangeWitness& witness) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return false;
    std::string head(record_format::descriptors_offset, '\0');
    if (read_at(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return false;
    const int64_t length = byte_order::get_i32(head, 24);
    const int32_t field_count = byte_order::get_i32(head, record_format::field_count_offset);
    const int64_t start = record_format::data_start(std::max(field_count, 0));
    if (length <= 0 || start >= status.st_size) return false;
    const int64_t count = std::min<int64_t>(byte_order::get_i32(head, record_format::counters_offset),
                                            (status.st_size - start) / length);
    const int64_t per_piece = std::max<int64_t>(1, read_piece_limit / length);
    std::string piece;
    for (int64_t first = 0; first < count; first += per_piece) {
        const int64_t records = std::min(per_piece, count - first);
        piece.assign(static_cast<size_t>(records * length), '\0');
        const ssize_t got = read_at(fd, piece.data(), piece.size(), start + first * length);
        if (got <= 0) return false;
        for (int64_t r = 0; (r + 1) * length <= got; ++r) {
            const int32_t id = byte_order::get_i32(piece, r * length);
            if (id != witness.record_id && id != -witness.record_id) continue;
            const std::string_view record = std::string_view(piece).substr(r * length, length);
            const bool same = id == witness.record_id && (witness.image.empty() || record == witness.image);
            return witness.kind == ChangeWitness::Kind::record_absent ? true : same;
        }
    }
    return false;
}

// Whether a witness holds. Its file, named in the journal's folder, is held
// whole meanwhile, through a description of its own (so that this works
// while the store has it open too), and a journal left beside it is dealt
// with first. A file that cannot be held gives that failure's code: nothing
// may be decided then. Only a regular file can witness anything (-22).
//
// The journal's own file witnesses only the whole new bytes of a record its
// change rewrites in place (a present witness with an image): they are there
// exactly when that write was made whole, so a torn or missing write puts
// the old record back, and any other claim about the file itself could hold
// before the change was made at all (-22). It is looked at through the
// descriptor being recovered, which the caller holds whole.
int32_t check_witness(int record_fd, const JournalPlace& place, const ChangeWitness& witness, int depth, bool& holds) {
    const bool wants_absent = witness.kind == ChangeWitness::Kind::record_absent;
    const Text path = place.folder + "/" + witness.path;
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        holds = wants_absent;
        return errno == ENOENT ? 0 : errno == ELOOP ? -22 : file_system_code(errno);
    }
    struct stat status {}, own {};
    int32_t code = ::fstat(fd, &status) == 0 && ::fstat(record_fd, &own) == 0 ? 0 : file_system_code(errno);
    if (code == 0 && !S_ISREG(status.st_mode)) code = -22;
    if (code == 0 && status.st_dev == own.st_dev && status.st_ino == own.st_ino) {
        ::close(fd);
        if (wants_absent || witness.image.empty()) return -22;
        holds = witness_record_seen(record_fd, witness);
        return 0;
    }
    if (code == 0) code = take_open_lock(fd, false);
    if (code == 0) {
        if (depth < 2) code = recover(fd, journal_place_of(path), true, depth + 1);
        if (code == 0) holds = witness_record_seen(fd, witness) != wants_absent;
        release_open_lock(fd);
    }
    forget_descriptor(fd);
    ::close(fd);
    return code;
}

// Keeps the change when the journal's witnesses all hold, else puts the file
// back from the journal. Only a put-back needs the journal's claims checked
// first: a journal kept writes nothing, whatever the file has become since
// (a witnessed journal whose removal a power cut undid comes back beside a
// file that may have shrunk below the bytes it saved).
int32_t settle(int fd, int journal, const JournalPlace& place, const JournalClaims& claims, bool heed_witnesses,
               int depth) {
    bool kept = heed_witnesses && !claims.witnesses.empty();
    for (const ChangeWitness& witness : claims.witnesses) {
        bool holds = false;
        if (kept)
            if (int32_t code = check_witness(fd, place, witness, depth, holds)) return code;
        kept = kept && holds;
    }
    if (kept) return sync_file(fd);
    if (int32_t code = check_claims(fd, journal, claims)) return code;
    return put_back(fd, journal, claims);
}

int32_t recover(int fd, const JournalPlace& place, bool heed_witnesses, int depth) {
    int journal = ::open(place.journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (journal < 0) return errno == ENOENT ? 0 : errno == ELOOP ? -22 : file_system_code(errno);
    struct stat status {};
    int32_t code = ::fstat(journal, &status) == 0 ? 0 : file_system_code(errno);
    if (code == 0 && !S_ISREG(status.st_mode)) code = -22;
    ReadJournal read;
    if (code == 0) code = read_journal_file(journal, name_of(place.record), read);
    if (code == 0 && read.kind == JournalKind::refused) code = read.refusal;
    if (code == 0 && read.kind == JournalKind::whole) code = settle(fd, journal, place, read.claims, heed_witnesses, depth);
    ::close(journal);
    return code ? code : remove_journal(place);
}

}  // namespace

JournalPlace journal_place_of(const Text& record_path) {
    return {record_path, record_path + "-journal", folder_of(record_path)};
}

bool journal_exists(const JournalPlace& place) { return ::access(place.journal.c_str(), F_OK) == 0; }

int32_t sync_file(int fd) {
    if (!sync_writes()) return 0;
    if (file_io().fdatasync(fd) != 0) return file_system_code(errno);
    note_synced(fd);
    return 0;
}

int32_t save_range(int fd, int64_t offset, int64_t length, int64_t piece, std::vector<SavedRange>& ranges) {
    std::string bytes;
    piece = std::max<int64_t>(piece, 1);
    for (int64_t done = 0; done < length;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(length - done, piece));
        const size_t before = bytes.size();
        bytes.resize(before + part);
        const ssize_t got = read_at(fd, bytes.data() + before, part, offset + done);
        if (got < 0) return file_system_code(errno);
        bytes.resize(before + static_cast<size_t>(got));
        if (static_cast<size_t>(got) < part) break;
        done += got;
    }
    if (!bytes.empty()) ranges.push_back({offset, std::move(bytes)});
    return 0;
}

int32_t write_journal(const JournalPlace& place, const JournalContent& content) {
    std::vector<ChangeWitness> named;
    if (int32_t code = witnesses_by_name(place, content.witnesses, named)) return code;
    std::vector<RangeSource> sources;
    for (const SavedRange& range : content.ranges)
        if (!range.bytes.empty()) sources.push_back({range.offset, static_cast<int64_t>(range.bytes.size()), range.bytes});
    return write_synced_journal(place, FolderSync::now, [&](int journal) {
        return write_journal_file(journal, -1, content.original_length, sources, named, {});
    });
}

int32_t write_file_journal(int fd, const JournalPlace& place, int64_t original_length, std::span<const SavedSpan> spans,
                           std::span<const ChangeWitness> witnesses, FolderSync folder) {
    // Pieces as large as the largest span: most journals save a record or
    // a small file, which a buffer of the full piece limit would dwarf.
    int64_t largest = 1;
    for (const SavedSpan& span : spans) largest = std::max(largest, std::min(span.length, read_piece_limit));
    ReadBuffer buffer(static_cast<size_t>(largest));
    return write_file_journal(fd, place, original_length, spans, witnesses, buffer.span(), folder);
}

int32_t write_file_journal(int fd, const JournalPlace& place, int64_t original_length, std::span<const SavedSpan> spans,
                           std::span<const ChangeWitness> witnesses, std::span<char> buffer, FolderSync folder) {
    std::vector<ChangeWitness> named;
    if (int32_t code = witnesses_by_name(place, witnesses, named)) return code;
    std::vector<RangeSource> sources;
    for (const SavedSpan& span : spans) sources.push_back({span.offset, span.length, {}});
    return write_synced_journal(place, folder, [&](int journal) {
        return write_journal_file(journal, fd, original_length, sources, named, buffer);
    });
}

namespace {

// Errors of a file system that has no hard links (or not for this file).
bool links_unavailable(int error) {
    return error == EPERM || error == EOPNOTSUPP || error == ENOTSUP || error == EMLINK || error == ENOSYS ||
           error == EXDEV;
}

// Gives the other file's journal name to the journal written for `first`;
// a name left from before is removed first. 0, or -1 with errno set.
int link_journal(const JournalPlace& first, const JournalPlace& other) {
    if (file_io().link(first.journal.c_str(), other.journal.c_str()) == 0) return 0;
    if (errno != EEXIST || unlink_journal(other) != 0) return -1;
    return file_io().link(first.journal.c_str(), other.journal.c_str());
}

}  // namespace

int32_t write_shared_file_journal(std::span<const SharedJournalPart> parts, std::span<const ChangeWitness> witnesses,
                                  bool& linked) {
    linked = false;
    if (parts.size() < 2 || parts.size() > max_shared_journal_files || witnesses.empty()) return -60;
    const JournalPlace& first = *parts.front().place;
    std::vector<ChangeWitness> named;
    if (int32_t code = witnesses_by_name(first, witnesses, named)) return code;
    std::vector<Text> names;
    std::vector<std::vector<RangeSource>> sources(parts.size());
    int64_t largest = 1;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (parts[i].place->folder != first.folder) return -4;
        names.push_back(name_of(parts[i].place->record));
        for (const SavedSpan& span : parts[i].spans) {
            sources[i].push_back({span.offset, span.length, {}});
            largest = std::max(largest, std::min(span.length, read_piece_limit));
        }
    }
    std::vector<JournalSection> sections;
    for (size_t i = 0; i < parts.size(); ++i)
        sections.push_back({names[i], parts[i].fd, parts[i].original_length, sources[i]});
    ReadBuffer buffer(static_cast<size_t>(largest));
    int32_t code = write_synced_journal(first, FolderSync::by_caller, [&](int journal) {
        return write_shared_journal_file(journal, sections, named, buffer.span());
    });
    if (code) return code;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (link_journal(first, *parts[i].place) == 0) continue;
        const int error = errno;
        for (size_t j = 0; j < i; ++j) unlink_journal(*parts[j].place);
        return links_unavailable(error) ? 0 : file_system_code(error);
    }
    linked = true;
    return 0;
}

int32_t finish_journal(int fd, const JournalPlace& place) {
    if (int32_t code = sync_file(fd)) return code;
    return remove_journal(place);
}

int32_t remove_finished_journal(const JournalPlace& place) { return remove_journal(place); }

int32_t sync_journal_folder(const JournalPlace& place) { return sync_folder_of(place); }

int32_t unlink_journal(const JournalPlace& place) {
    if (file_io().unlink(place.journal.c_str()) != 0 && errno != ENOENT) return file_system_code(errno);
    return 0;
}


int32_t recover_from_journal(int fd, const JournalPlace& place) { return recover(fd, place, true, 0); }

int32_t roll_back_journal(int fd, const JournalPlace& place) { return recover(fd, place, false, 0); }

}  // namespace morvane::store

namespace morvane {

namespace {
bool process_syncs_writes = true;
}

bool journal_lies_beside(std::string_view record_path) {
    return store::journal_exists(store::journal_place_of(Text(record_path)));
}

bool sync_writes() { return process_syncs_writes; }
void set_sync_writes(bool on) { process_syncs_writes = on; }

}  // namespace morvane
