/*
 * Writes a rollback journal front to back and reads one back, checking it before any of its fields
 * is believed. Writing goes from write_sections through write_section into one JournalOut, which
 * sums the bytes as they pass and appends the sum at the end. Reading runs check_sum over the
 * whole file first, then parses it from the start with a JournalIn that stops short of the
 * checksum. Writer and reader must agree on field order and widths, so a change to one side needs
 * the same change to the other. Saved range bytes are not loaded on reading; their positions in
 * the journal are recorded instead.
 */
#include "store/journal_format.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>

#include "store/byte_order.h"
#include "store/file_io.h"
#include "store/store_errors.h"

namespace morvane::store {

namespace {

// "MVRJ", then the version of the journal's own layout: 1 for one record
// file's, 2 for one that the files of one change share.
constexpr uint32_t journal_magic = 0x4A52564D;
// Stored low byte first, the magic's bytes 4D 56 52 4A spell "MVRJ" in the file.
constexpr uint32_t journal_version = 1;
constexpr uint32_t shared_journal_version = 2;

// The journal's own reads and writes go through the system calls: the
// store's replaceable ones (file_io.h) stand for the record file's.
ssize_t journal_pread(int fd, char* buffer, size_t count, int64_t at) {
    // Gives fewer than `count` bytes only at the end of the file. A failure after some bytes have
    // arrived still gives -1, with errno left for the caller.
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, buffer + done, count - done, static_cast<off_t>(at + done));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    return static_cast<ssize_t>(done);
}

// zlib's crc32 can be continued, so the sum does not depend on how the bytes are cut. The writer's
// small fields and check_sum's large pieces therefore come to the same value.
uLong crc_of(uLong sum, std::string_view bytes) {
    return crc32(sum, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
}

// ---- writing ----

// Writes the journal front to back, keeping its checksum; small fields are
// gathered and written together.
class JournalOut {
public:
    explicit JournalOut(int fd) : fd_(fd), sum_(crc32(0L, Z_NULL, 0)) {}

    void u32(uint32_t value) {
        char bytes[4];
        byte_order::put_le(bytes, 4, value);
        put({bytes, 4});
    }
    void i64(int64_t value) {
        char bytes[8];
        byte_order::put_le(bytes, 8, static_cast<uint64_t>(value));
        put({bytes, 8});
    }
    void sized(std::string_view bytes) {
        u32(static_cast<uint32_t>(bytes.size()));
        put(bytes);
    }
    // After a failed write all further bytes are dropped, so callers need not test each field:
    // finish() reports the first error. The sum covers bytes when they are accepted, which may be
    // before they reach the file.
    void put(std::string_view bytes) {
        if (error_) return;
        sum_ = crc_of(sum_, bytes);
        // With 4095 bytes gathered, a u32 makes 4099 and causes a flush. Pieces of 4096 bytes or
        // more skip the copy into gathered_.
        if (bytes.size() < gather_limit) {
            gathered_ += bytes;
            if (gathered_.size() >= gather_limit) flush();
            return;
        }
        // What is gathered precedes these bytes in the journal, and write() places bytes at at_,
        // so it has to go out first.
        flush();
        write(bytes);
    }
    // Writes the checksum: 0 or the failing write's errno.
    int finish() {
        // The argument is taken before put() adds these four bytes to sum_, so the stored value
        // covers just what precedes it. Nothing may be put after this call.
        u32(static_cast<uint32_t>(sum_));
        flush();
        return error_;
    }

private:
    static constexpr size_t gather_limit = 4096;

    void flush() {
        if (!gathered_.empty()) write(gathered_);
        gathered_.clear();
    }
    void write(std::string_view bytes) {
        for (size_t done = 0; done < bytes.size() && !error_;) {
            const ssize_t put = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at_));
            if (put < 0 && errno == EINTR) continue;
            // A write that takes nothing sets no errno and would repeat for ever, so it is
            // reported as a full disk.
            if (put <= 0) {
                error_ = put == 0 ? ENOSPC : errno;
                return;
            }
            done += static_cast<size_t>(put);
            at_ += put;
        }
    }

    int fd_;
    // Where the next write lands in the journal; gathered bytes are not counted yet. The
    // descriptor's own file position is neither used nor moved.
    int64_t at_ = 0;
    uLong sum_;
    std::string gathered_;
    int error_ = 0;
};

// The spans to write, each within the file's length and at most the longest
// range a journal holds.
std::vector<RangeSource> spans_to_write(std::span<const RangeSource> ranges, int64_t file_length) {
    std::vector<RangeSource> spans;
    for (RangeSource range : ranges) {
        // In a file of 1000 bytes, a range at 900 of length 200 is cut to 100. One at 1200 gets
        // length -200, so the loop below yields no span for it. A range with its own bytes takes
        // its length from them, whatever its length field says.
        if (range.bytes.empty()) range.length = std::min(range.length, file_length - range.offset);
        else range.length = static_cast<int64_t>(range.bytes.size());
        // A range of 2.5 GiB becomes spans of 1, 1 and 0.5 GiB. The spans' views still point into
        // the caller's bytes, which must outlive them.
        for (int64_t done = 0; done < range.length; done += max_journal_range_length) {
            const int64_t length = std::min(range.length - done, max_journal_range_length);
            spans.push_back({range.offset + done, length,
                             range.bytes.empty() ? std::string_view() : range.bytes.substr(done, length)});
        }
    }
    return spans;
}

// The span's bytes from the record file into the journal, piece by piece.
int32_t copy_span(JournalOut& out, int record_fd, const RangeSource& span, std::span<char> buffer) {
    for (int64_t done = 0; done < span.length;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(span.length - done, buffer.size()));
        const ssize_t got = read_at(record_fd, buffer.data(), part, span.offset + done);
        if (got < 0) return file_system_code(errno);
        // The span's full length is already in the journal, so fewer bytes would shift every field
        // after it.
        if (static_cast<size_t>(got) != part) return -62;  // the file held whole cannot shrink meanwhile
        out.put(std::string_view(buffer.data(), part));
        done += got;
    }
    return 0;
}

// Writes one record file's part: the name (shared journals only), the
// original length and the saved spans.
int32_t write_section(JournalOut& out, uint32_t version, const JournalSection& section, std::span<char> buffer) {
    struct stat status {};
    if (section.record_fd >= 0 && file_io().fstat(section.record_fd, &status) != 0) return file_system_code(errno);
    // A section without a record file has no length to clip against, so INT64_MAX leaves its
    // ranges as they are.
    const std::vector<RangeSource> spans =
        spans_to_write(section.ranges, section.record_fd >= 0 ? status.st_size : INT64_MAX);
    // Counts spans after splitting, because that is the count stored and the one read_section
    // holds to the same bound.
    if (spans.size() > max_journal_ranges) return -45;
    if (version == shared_journal_version) out.sized(section.name);
    out.i64(section.original_length);
    out.u32(static_cast<uint32_t>(spans.size()));
    for (const RangeSource& span : spans) {
        out.i64(span.offset);
        out.u32(static_cast<uint32_t>(span.length));
        if (!span.bytes.empty()) out.put(span.bytes);
        else if (int32_t code = copy_span(out, section.record_fd, span, buffer)) return code;
    }
    return 0;
}

int32_t write_sections(int journal_fd, uint32_t version, std::span<const JournalSection> sections,
                       std::span<const ChangeWitness> witnesses, std::span<char> buffer) {
    if (witnesses.size() > max_journal_witnesses) return -45;
    char one_byte = 0;
    // copy_span needs room for at least one byte. An empty buffer thus means slow copying, one
    // byte per read, and not a failure.
    if (buffer.empty()) buffer = {&one_byte, 1};
    JournalOut out(journal_fd);
    out.u32(journal_magic);
    out.u32(version);
    if (version == shared_journal_version) out.u32(static_cast<uint32_t>(sections.size()));
    // A failure here returns without finish(), so no checksum is written and gathered bytes are
    // dropped.
    for (const JournalSection& section : sections)
        if (int32_t code = write_section(out, version, section, buffer)) return code;
    out.u32(static_cast<uint32_t>(witnesses.size()));
    for (const ChangeWitness& witness : witnesses) {
        out.u32(static_cast<uint32_t>(witness.kind));
        // A negative id survives the trip: -1 is stored as FFFFFFFF and read_witnesses casts it
        // back to -1.
        out.u32(static_cast<uint32_t>(witness.record_id));
        out.sized(witness.path);
        out.sized(witness.image);
    }
    // Writes out what is still gathered but does not sync the file.
    const int error = out.finish();
    return error ? file_system_code(error) : 0;
}

// ---- reading ----

// Reads the journal's fields in order; a field that runs past the end (the
// checksum's start) makes the reader fail.
class JournalIn {
public:
    JournalIn(int fd, int64_t end) : fd_(fd), end_(end) {}
    // Two failures are kept apart: ok_ turns false for fields that do not fit, error_ holds the
    // errno of a failed read. read_journal_file refuses the journal for the first and returns a
    // file-system code for the second. Either one makes later reads fail too.
    bool ok() const { return ok_ && error_ == 0; }
    int error() const { return error_; }
    int64_t at() const { return at_; }

    // After a failure the value is meaningless, often 0, so callers test ok() before relying on
    // it.
    uint32_t u32() {
        char bytes[4] = {};
        read(bytes, 4);
        return static_cast<uint32_t>(byte_order::get_le(bytes, 4));
    }
    int64_t i64() {
        char bytes[8] = {};
        read(bytes, 8);
        return static_cast<int64_t>(byte_order::get_le(bytes, 8));
    }
    // The bytes of a sized field of at most `limit` bytes.
    std::string sized(int64_t limit) {
        const uint32_t length = u32();
        // The comparison is made in 64 bits, so a negative limit refuses every length, even 0.
        if (length > limit) ok_ = false;
        // Tested before the string is made, so a length beyond the limit or the journal's end
        // allocates nothing.
        if (!has(length)) return {};
        std::string bytes(length, '\0');
        read(bytes.data(), length);
        return bytes;
    }
    // Steps over `length` bytes, giving where they start.
    int64_t skip(int64_t length) {
        // The start is returned even when the bytes do not fit; ok() tells the difference.
        const int64_t start = at_;
        if (has(length)) at_ += length;
        return start;
    }

private:
    bool has(int64_t count) {
        // Subtracting from end_ avoids the overflow that at_ + count could have with a huge count.
        if (ok() && count >= 0 && end_ - at_ >= count) return true;
        ok_ = false;
        return false;
    }
    void read(char* buffer, size_t count) {
        if (!has(static_cast<int64_t>(count))) return;
        const ssize_t got = journal_pread(fd_, buffer, count, at_);
        if (got < 0) error_ = errno;
        else if (static_cast<size_t>(got) != count) ok_ = false;
        at_ += static_cast<int64_t>(count);
    }

    int fd_;
    int64_t end_;
    int64_t at_ = 0;
    bool ok_ = true;
    int error_ = 0;
};

// Whether the checksum at the end matches the bytes before it.
int32_t check_sum(int fd, int64_t size, bool& matches) {
    matches = false;
    // Too short to hold a magic and a checksum, an empty file included; the caller then reports it
    // as torn.
    if (size < 8) return 0;
    std::string buffer(static_cast<size_t>(std::min<int64_t>(size, 163840)), '\0');
    uLong sum = crc32(0L, Z_NULL, 0);
    // For a file of 100 bytes, bytes 0 to 95 are summed and compared with the value stored in 96
    // to 99.
    for (int64_t done = 0; done < size - 4;) {
        const size_t part = static_cast<size_t>(std::min<int64_t>(size - 4 - done, buffer.size()));
        const ssize_t got = journal_pread(fd, buffer.data(), part, done);
        if (got < 0) return file_system_code(errno);
        if (static_cast<size_t>(got) != part) return 0;  // shorter than it was: not whole
        sum = crc_of(sum, std::string_view(buffer).substr(0, part));
        done += got;
    }
    char stored[4];
    if (journal_pread(fd, stored, 4, size - 4) != 4) return 0;
    matches = static_cast<uint32_t>(sum) == static_cast<uint32_t>(byte_order::get_le(stored, 4));
    return 0;
}

bool read_witnesses(JournalIn& in, std::vector<ChangeWitness>& witnesses) {
    const uint32_t count = in.u32();
    if (!in.ok() || count > max_journal_witnesses) return false;
    // One allowance for the names and images of all witnesses. With 10 bytes left, a name of 20
    // brings it to -10, and sized() then refuses the image that follows.
    int64_t bytes_left = max_witness_bytes;
    for (uint32_t n = 0; n < count; ++n) {
        ChangeWitness witness;
        const uint32_t kind = in.u32();
        // Checked as a number before the cast, so that no witness carries a kind outside the two
        // known ones.
        if (kind != static_cast<uint32_t>(ChangeWitness::Kind::record_present) &&
            kind != static_cast<uint32_t>(ChangeWitness::Kind::record_absent))
            return false;
        witness.kind = static_cast<ChangeWitness::Kind>(kind);
        witness.record_id = static_cast<int32_t>(in.u32());
        witness.path = in.sized(static_cast<int64_t>(max_witness_name_length));
        if (!in.ok() || !is_plain_file_name(witness.path)) return false;
        bytes_left -= static_cast<int64_t>(witness.path.size());
        witness.image = in.sized(bytes_left);
        if (!in.ok()) return false;
        bytes_left -= static_cast<int64_t>(witness.image.size());
        witnesses.push_back(std::move(witness));
    }
    return true;
}

// One record file's part: its original length and ranges.
bool read_section(JournalIn& in, JournalClaims& claims) {
    claims.original_length = in.i64();
    const uint32_t range_count = in.u32();
    if (!in.ok() || claims.original_length < 0 || range_count > max_journal_ranges) return false;
    for (uint32_t n = 0; n < range_count; ++n) {
        JournalRange range;
        range.offset = in.i64();
        range.length = in.u32();
        // Keeps the position and steps over the bytes, so memory grows with the number of ranges
        // and not with their size.
        range.journal_at = in.skip(range.length);
        // An empty range is refused; spans_to_write does not produce one.
        if (!in.ok() || range.offset < 0 || range.length < 1) return false;
        claims.ranges.push_back(range);
    }
    return true;
}

// The parts of a shared journal, keeping the one of the file named
// `own_name`; false when a name is not a plain one or comes twice.
bool read_shared_sections(JournalIn& in, std::string_view own_name, JournalClaims& claims, bool& found) {
    const uint32_t count = in.u32();
    if (!in.ok() || count < 2 || count > max_shared_journal_files) return false;
    std::vector<std::string> names;
    for (uint32_t n = 0; n < count; ++n) {
        std::string name = in.sized(static_cast<int64_t>(max_witness_name_length));
        if (!in.ok() || !is_plain_file_name(name)) return false;
        if (std::find(names.begin(), names.end(), name) != names.end()) return false;
        // Parts of other files are parsed in full as well: the next part's start is known only
        // from reading this one, and a flaw in any part refuses the whole journal.
        JournalClaims section;
        if (!read_section(in, section)) return false;
        if (name == own_name) {
            claims.original_length = section.original_length;
            claims.ranges = std::move(section.ranges);
            found = true;
        }
        names.push_back(std::move(name));
    }
    return true;
}

// The fields of a journal whose checksum matched; false when they are not
// those of a journal this store writes, or a shared one without a part for
// the file.
bool read_claims(JournalIn& in, uint32_t version, std::string_view own_name, JournalClaims& claims) {
    // Version 1 stores no name, so its single part counts as the file's own. For version 2 `found`
    // starts false and is set by a matching name.
    bool found = version == journal_version;
    if (found ? !read_section(in, claims) : !read_shared_sections(in, own_name, claims, found)) return false;
    return read_witnesses(in, claims.witnesses) && found;
}

}  // namespace

bool is_plain_file_name(std::string_view name) {
    // "a.dat" passes; "..", "dir/a.dat" and a name of 256 bytes do not. A zero byte is refused
    // because a system call would take the name to end there.
    return !name.empty() && name.size() <= max_witness_name_length && name != "." && name != ".." &&
           name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

int32_t write_journal_file(int journal_fd, int record_fd, int64_t original_length, std::span<const RangeSource> ranges,
                           std::span<const ChangeWitness> witnesses, std::span<char> buffer) {
    // The name stays empty, since version 1 does not write it.
    const JournalSection section{{}, record_fd, original_length, ranges};
    return write_sections(journal_fd, journal_version, {&section, 1}, witnesses, buffer);
}

int32_t write_shared_journal_file(int journal_fd, std::span<const JournalSection> sections,
                                  std::span<const ChangeWitness> witnesses, std::span<char> buffer) {
    // Count and names are checked before the first write, so these refusals leave the journal file
    // untouched. Names should also differ, as read_shared_sections refuses one that comes twice.
    if (sections.size() < 2 || sections.size() > max_shared_journal_files) return -60;
    for (const JournalSection& section : sections)
        if (!is_plain_file_name(section.name)) return -4;
    return write_sections(journal_fd, shared_journal_version, sections, witnesses, buffer);
}

int32_t read_journal_file(int journal_fd, std::string_view own_name, ReadJournal& journal) {
    // Resets to the default kind, torn, which is what the early return for a failed checksum
    // leaves in place.
    journal = ReadJournal{};
    struct stat status {};
    if (::fstat(journal_fd, &status) != 0) return file_system_code(errno);
    bool whole = false;
    if (int32_t code = check_sum(journal_fd, status.st_size, whole)) return code;
    if (!whole) return 0;

    JournalIn in(journal_fd, status.st_size - 4);
    const uint32_t magic = in.u32(), version = in.u32();
    if (in.error()) return file_system_code(in.error());
    // Refused until the last check has passed. A read error further down returns with this kind
    // still set, so the return code has to be looked at before the kind.
    journal.kind = JournalKind::refused;
    if (magic != journal_magic) return journal.refusal = -22, 0;
    if (version != journal_version && version != shared_journal_version) return journal.refusal = -23, 0;
    const bool sound = read_claims(in, version, own_name, journal.claims);
    if (in.error()) return file_system_code(in.error());
    // The fields must end exactly where the checksum starts; bytes left over refuse the journal
    // just as missing ones do. Claims gathered up to then are cleared, so a refused journal offers
    // no ranges to act on.
    if (!sound || in.at() != status.st_size - 4) {
        journal.claims = JournalClaims{};
        return journal.refusal = -22, 0;
    }
    journal.kind = JournalKind::whole;
    return 0;
}

}  // namespace morvane::store
