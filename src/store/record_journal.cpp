#include "store/record_journal.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/record_format.h"
#include "store/record_locks.h"
#include "store/store_errors.h"

namespace morvane::store {

namespace {

// "MVRJ", then the version of the journal's own layout.
constexpr uint32_t journal_magic = 0x4A52564D;
constexpr uint32_t journal_version = 1;

void put_u32(std::string& out, uint32_t value) {
    std::string bytes(4, '\0');
    byte_order::put_u32(bytes, 0, value);
    out += bytes;
}

void put_i64(std::string& out, int64_t value) {
    put_u32(out, static_cast<uint32_t>(static_cast<uint64_t>(value)));
    put_u32(out, static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}

void put_bytes(std::string& out, std::string_view bytes) {
    put_u32(out, static_cast<uint32_t>(bytes.size()));
    out += bytes;
}

uint32_t checksum(std::string_view bytes) {
    uLong sum = crc32(0L, Z_NULL, 0);
    // crc32 takes at most a uInt at a time.
    for (size_t done = 0; done < bytes.size();) {
        size_t part = std::min<size_t>(bytes.size() - done, 1u << 30);
        sum = crc32(sum, reinterpret_cast<const Bytef*>(bytes.data() + done), static_cast<uInt>(part));
        done += part;
    }
    return static_cast<uint32_t>(sum);
}

std::string encode_journal(const JournalContent& content) {
    std::string out;
    put_u32(out, journal_magic);
    put_u32(out, journal_version);
    put_i64(out, content.original_length);
    put_u32(out, static_cast<uint32_t>(content.ranges.size()));
    for (const SavedRange& range : content.ranges) {
        put_i64(out, range.offset);
        put_bytes(out, range.bytes);
    }
    put_u32(out, static_cast<uint32_t>(content.witnesses.size()));
    for (const ChangeWitness& witness : content.witnesses) {
        put_u32(out, static_cast<uint32_t>(witness.kind));
        put_u32(out, static_cast<uint32_t>(witness.record_id));
        put_bytes(out, witness.path);
        put_bytes(out, witness.image);
    }
    put_u32(out, checksum(out));
    return out;
}

// Reads the journal's fields in order; any field that runs past the end makes
// the whole reader fail.
class JournalReader {
public:
    explicit JournalReader(std::string_view bytes) : bytes_(bytes) {}
    bool ok() const { return ok_; }
    uint32_t u32() {
        if (!has(4)) return 0;
        uint32_t value = byte_order::get_u32(bytes_, at_);
        at_ += 4;
        return value;
    }
    int64_t i64() {
        uint64_t low = u32(), high = u32();
        return static_cast<int64_t>(low | high << 32);
    }
    std::string bytes() {
        uint32_t length = u32();
        if (!has(length)) return {};
        std::string value(bytes_.substr(at_, length));
        at_ += length;
        return value;
    }

private:
    bool has(size_t count) {
        if (ok_ && bytes_.size() - at_ >= count) return true;
        ok_ = false;
        return false;
    }
    std::string_view bytes_;
    size_t at_ = 0;
    bool ok_ = true;
};

// Nothing when the journal is not whole (its checksum does not match).
std::optional<JournalContent> decode_journal(std::string_view bytes) {
    if (bytes.size() < 8 || checksum(bytes.substr(0, bytes.size() - 4)) != byte_order::get_u32(bytes, bytes.size() - 4))
        return std::nullopt;
    JournalReader in(bytes.substr(0, bytes.size() - 4));
    if (in.u32() != journal_magic || in.u32() != journal_version) return std::nullopt;
    JournalContent content;
    content.original_length = in.i64();
    for (uint32_t n = in.u32(); in.ok() && n > 0; --n) {
        int64_t offset = in.i64();
        content.ranges.push_back({offset, in.bytes()});
    }
    for (uint32_t n = in.u32(); in.ok() && n > 0; --n) {
        ChangeWitness witness;
        witness.kind = static_cast<ChangeWitness::Kind>(in.u32());
        witness.record_id = static_cast<int32_t>(in.u32());
        witness.path = in.bytes();
        witness.image = in.bytes();
        content.witnesses.push_back(std::move(witness));
    }
    if (!in.ok()) return std::nullopt;
    return content;
}

// The journal is written with the system calls themselves: the store's
// replaceable reads and writes (file_io.h) stand for the record file's.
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

// A created or removed name lasts a crash only once its folder is synced.
int32_t sync_folder(const JournalPlace& place) {
    if (!sync_writes()) return 0;
    int fd = ::open(place.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return file_system_code(errno);
    int32_t code = fsync(fd) == 0 ? 0 : file_system_code(errno);
    ::close(fd);
    return code;
}

int32_t read_journal(int fd, std::string& bytes) {
    struct stat status {};
    if (::fstat(fd, &status) != 0) return file_system_code(errno);
    bytes.assign(static_cast<size_t>(status.st_size), '\0');
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return file_system_code(errno);
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    bytes.resize(done);
    return 0;
}

// The journal stops counting once its magic is overwritten and synced, an
// overwrite in place that costs less than syncing the folder after the
// removal; should the removal itself not last a crash, what comes back is a
// journal that is not whole, which is only removed.
int32_t remove_journal(const JournalPlace& place) {
    int fd = ::open(place.journal.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? 0 : file_system_code(errno);
    const std::string zeros(4, '\0');
    int32_t code = write_all(fd, zeros) ? sync_file(fd) : file_system_code(errno);
    ::close(fd);
    if (code) return code;
    if (::unlink(place.journal.c_str()) != 0 && errno != ENOENT) return file_system_code(errno);
    return 0;
}

int32_t put_back(int fd, const JournalContent& content) {
    for (const SavedRange& range : content.ranges)
        if (write_at(fd, range.bytes.data(), range.bytes.size(), range.offset) < 0) return file_system_code(errno);
    if (ftruncate(fd, content.original_length) != 0) return file_system_code(errno);
    return sync_file(fd);
}

int32_t recover(int fd, const JournalPlace& place, bool heed_witnesses, int depth);

// What the witness's file shows of its record: for a present witness,
// whether the file holds it live with the witness's bytes (any bytes when the
// witness gives none); for an absent one, whether any record of that id,
// live or marked deleted, is still counted.
bool witness_record_seen(int fd, const ChangeWitness& witness) {
    std::string head(record_format::descriptors_offset, '\0');
    if (read_at(fd, head.data(), head.size(), 0) != static_cast<ssize_t>(head.size())) return false;
    const int64_t length = byte_order::get_i32(head, 24);
    const int64_t count = byte_order::get_i32(head, record_format::counters_offset);
    const int64_t start = record_format::data_start(byte_order::get_i32(head, record_format::field_count_offset));
    if (length <= 0) return false;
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

// Whether a witness holds. Its file is held whole meanwhile, through a
// description of its own (so that this works while the store has it open
// too), and a journal left beside it is dealt with first. A file that cannot
// be held gives that failure's code: nothing may be decided then.
int32_t check_witness(const ChangeWitness& witness, int depth, bool& holds) {
    const bool wants_absent = witness.kind == ChangeWitness::Kind::record_absent;
    int fd = ::open(witness.path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        holds = wants_absent;
        return errno == ENOENT ? 0 : file_system_code(errno);
    }
    int32_t code = take_open_lock(fd, false);
    if (code == 0) {
        if (depth < 2) code = recover(fd, journal_place_of(witness.path), true, depth + 1);
        if (code == 0) holds = witness_record_seen(fd, witness) != wants_absent;
        release_open_lock(fd);
    }
    ::close(fd);
    return code;
}

int32_t recover(int fd, const JournalPlace& place, bool heed_witnesses, int depth) {
    int journal = ::open(place.journal.c_str(), O_RDONLY | O_CLOEXEC);
    if (journal < 0) return errno == ENOENT ? 0 : file_system_code(errno);
    std::string bytes;
    int32_t code = read_journal(journal, bytes);
    ::close(journal);
    if (code) return code;
    std::optional<JournalContent> content = decode_journal(bytes);
    if (content) {
        bool kept = heed_witnesses && !content->witnesses.empty();
        for (const ChangeWitness& witness : content->witnesses) {
            bool holds = false;
            if (kept && (code = check_witness(witness, depth, holds))) return code;
            kept = kept && holds;
        }
        if (!kept && (code = put_back(fd, *content))) return code;
        if (kept && (code = sync_file(fd))) return code;
    }
    return remove_journal(place);
}

}  // namespace

JournalPlace journal_place_of(const Text& record_path) {
    const size_t slash = record_path.rfind('/');
    Text folder = slash == Text::npos ? Text(".") : slash == 0 ? Text("/") : record_path.substr(0, slash);
    return {record_path, record_path + "-journal", folder};
}

bool journal_exists(const JournalPlace& place) { return ::access(place.journal.c_str(), F_OK) == 0; }

int32_t sync_file(int fd) { return !sync_writes() || fdatasync(fd) == 0 ? 0 : file_system_code(errno); }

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
    const std::string bytes = encode_journal(content);
    int fd = ::open(place.journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return file_system_code(errno);
    int32_t code = write_all(fd, bytes) ? sync_file(fd) : file_system_code(errno);
    ::close(fd);
    if (code == 0) code = sync_folder(place);
    if (code) ::unlink(place.journal.c_str());  // the file has not changed yet
    return code;
}

int32_t finish_journal(int fd, const JournalPlace& place) {
    if (int32_t code = sync_file(fd)) return code;
    return remove_journal(place);
}

int32_t recover_from_journal(int fd, const JournalPlace& place) { return recover(fd, place, true, 0); }

int32_t roll_back_journal(int fd, const JournalPlace& place) { return recover(fd, place, false, 0); }

}  // namespace morvane::store

namespace morvane {

namespace {
bool process_syncs_writes = true;
}

bool sync_writes() { return process_syncs_writes; }
void set_sync_writes(bool on) { process_syncs_writes = on; }

}  // namespace morvane
