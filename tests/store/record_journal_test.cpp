// A journal beside a record file is put back by the next writable open, but
// only when what it claims is what a change of this store leaves: a journal
// that is whole (its checksum right) yet crafted, or half-synced by a faulty
// disk, must not grow the file beyond the bytes it saved, write into the
// file's layout or outside what the file held, or open anything but a
// regular file beside it. Such a journal is refused like a bad record file
// (-22; -23 for a journal of another version): the open fails, and the file
// and the journal stay as they are. A journal that several files share
// (version 2) gives each file its own part, found by the file's name.
#include <sys/stat.h>
#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <functional>

#include "store_test_support.h"

namespace morvane::testing {
namespace {

// The journal's fields, written out with their checksum (zlib's crc32).
struct JournalWitness {
    uint32_t kind = 1;
    int32_t record_id = 1;
    std::string name;
    std::string image;
};

using SavedRanges = std::vector<std::pair<int64_t, std::string>>;

// One file's part of a shared journal.
struct JournalPart {
    std::string name;
    int64_t original_length = 0;
    SavedRanges ranges;
};

struct JournalFixture {
    uint32_t magic = 0x4A52564D;  // "MVRJ"
    uint32_t version = 1;
    int64_t original_length = 0;
    SavedRanges ranges;
    std::vector<JournalPart> parts;  // when given: these, each named, instead of the length and ranges
    std::vector<JournalWitness> witnesses;
    std::string after_witnesses;
};

std::string u32_bytes(uint32_t value) { return i32_bytes(static_cast<int32_t>(value)); }
std::string i64_bytes(int64_t value) {
    return u32_bytes(static_cast<uint32_t>(value)) + u32_bytes(static_cast<uint32_t>(static_cast<uint64_t>(value) >> 32));
}
std::string sized(const std::string& bytes) { return u32_bytes(static_cast<uint32_t>(bytes.size())) + bytes; }

std::string part_bytes(int64_t original_length, const SavedRanges& ranges) {
    std::string out = i64_bytes(original_length) + u32_bytes(static_cast<uint32_t>(ranges.size()));
    for (const auto& [offset, bytes] : ranges) out += i64_bytes(offset) + sized(bytes);
    return out;
}

std::string journal_bytes(const JournalFixture& journal) {
    std::string out = u32_bytes(journal.magic) + u32_bytes(journal.version);
    if (journal.parts.empty()) out += part_bytes(journal.original_length, journal.ranges);
    else out += u32_bytes(static_cast<uint32_t>(journal.parts.size()));
    for (const JournalPart& part : journal.parts) out += sized(part.name) + part_bytes(part.original_length, part.ranges);
    out += u32_bytes(static_cast<uint32_t>(journal.witnesses.size()));
    for (const JournalWitness& witness : journal.witnesses)
        out += u32_bytes(witness.kind) + i32_bytes(witness.record_id) + sized(witness.name) + sized(witness.image);
    out += journal.after_witnesses;
    const uLong sum = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(out.data()), static_cast<uInt>(out.size()));
    return out + u32_bytes(static_cast<uint32_t>(sum));
}

// ye.edb-like: record length 8, data at 188; three records (ids 1..3, values
// 10, 20, 30) as the file now holds them; `before` is the file as it was
// before a change that removed the last record: count 3, 212 bytes.
class JournalClaims : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("a.edb", balance_layout()));
        ASSERT_TRUE(create_record_file("b.edb", balance_layout()));
        ASSERT_TRUE(open_record_file("a.edb"));
        for (int32_t value : {10, 20, 30}) ASSERT_TRUE(append_record({{"余额", TypedValue::of_integer(value)}}));
        close_record_file();
        before = file_bytes(path("a.edb"));
        now = before.substr(0, 188 + 16);
        now.replace(16, 4, i32_bytes(2));
        put_file_bytes(path("a.edb"), now);
    }

    // The journal the removal of the last record would leave.
    JournalFixture sound_journal() const {
        JournalFixture journal;
        journal.original_length = static_cast<int64_t>(before.size());
        journal.ranges = {{16, before.substr(16, 8)}, {204, before.substr(204, 8)}};
        return journal;
    }

    std::string before, now;
};

struct Claim {
    const char* name;
    std::function<void(JournalFixture&)> craft;
    int32_t refusal;
    std::function<void(const std::string& folder)> prepare = nullptr;
};

void PrintTo(const Claim& claim, std::ostream* out) { *out << claim.name; }

class RefusedJournal : public JournalClaims, public ::testing::WithParamInterface<Claim> {};

TEST_P(RefusedJournal, LeavesTheFileAndTheJournalUntouched) {
    const Claim& claim = GetParam();
    JournalFixture journal = sound_journal();
    claim.craft(journal);
    const std::string journal_file = journal_bytes(journal);
    put_file_bytes(path("a.edb-journal"), journal_file);
    if (claim.prepare) claim.prepare(directory_);

    EXPECT_FALSE(open_record_file("a.edb"));
    EXPECT_EQ(store_error_code(), claim.refusal);
    EXPECT_TRUE(file_bytes(path("a.edb")) == now) << "the record file changed";
    if (!std::filesystem::is_symlink(path("a.edb-journal"))) {
        EXPECT_TRUE(file_bytes(path("a.edb-journal")) == journal_file) << "the journal changed";
    }
}

JournalWitness witness_named(const std::string& name) { return {1, 1, name, {}}; }

// The sound journal as a shared one, with these parts beside (or instead
// of) a.edb's own.
std::function<void(JournalFixture&)> shared_with(std::vector<std::string> names) {
    return [names](JournalFixture& j) {
        j.version = 2;
        for (const std::string& name : names) j.parts.push_back({name, j.original_length, j.ranges});
    };
}

INSTANTIATE_TEST_SUITE_P(
    Claims, RefusedJournal,
    ::testing::Values(
        Claim{"a_length_its_bytes_do_not_fill", [](JournalFixture& j) { j.original_length += 4096; }, -22},
        Claim{"a_length_of_a_terabyte", [](JournalFixture& j) { j.original_length = int64_t{1} << 40; }, -22},
        Claim{"a_length_below_the_records", [](JournalFixture& j) { j.original_length = 100; }, -22},
        Claim{"a_negative_length", [](JournalFixture& j) { j.original_length = -1; }, -22},
        Claim{"a_range_past_the_length", [](JournalFixture& j) { j.ranges.push_back({208, std::string(8, 'x')}); }, -22},
        Claim{"a_negative_offset", [](JournalFixture& j) { j.ranges.push_back({-8, std::string(8, 'x')}); }, -22},
        Claim{"an_empty_range", [](JournalFixture& j) { j.ranges.push_back({188, ""}); }, -22},
        Claim{"a_new_magic", [](JournalFixture& j) { j.ranges.push_back({0, "WXDB"}); }, -22},
        Claim{"a_new_record_length", [](JournalFixture& j) { j.ranges.push_back({24, i32_bytes(9)}); }, -22},
        Claim{"a_new_field_descriptor", [](JournalFixture& j) { j.ranges.push_back({116, "X"}); }, -22},
        Claim{"more_ranges_than_a_change_makes", [](JournalFixture& j) {
                  for (int i = 0; i < 1025; ++i) j.ranges.push_back({188, "x"});
              }, -22},
        Claim{"a_witness_in_the_parent_folder", [](JournalFixture& j) { j.witnesses = {witness_named("../b.edb")}; }, -22},
        Claim{"a_witness_by_absolute_path", [](JournalFixture& j) { j.witnesses = {witness_named("/etc/passwd")}; }, -22},
        Claim{"a_witness_named_dot_dot", [](JournalFixture& j) { j.witnesses = {witness_named("..")}; }, -22},
        Claim{"a_witness_without_a_name", [](JournalFixture& j) { j.witnesses = {witness_named("")}; }, -22},
        Claim{"a_witness_of_another_kind", [](JournalFixture& j) { j.witnesses = {{7, 1, "b.edb", {}}}; }, -22},
        Claim{"a_witness_image_of_two_mebibytes", [](JournalFixture& j) {
                  j.witnesses = {{1, 1, "b.edb", std::string(2 << 20, 'x')}};
              }, -22},
        Claim{"a_witness_that_is_a_link", [](JournalFixture& j) { j.witnesses = {witness_named("link.edb")}; }, -22,
              [](const std::string& folder) { std::filesystem::create_symlink(folder + "/b.edb", folder + "/link.edb"); }},
        Claim{"a_witness_that_is_a_fifo", [](JournalFixture& j) { j.witnesses = {witness_named("fifo.edb")}; }, -22,
              [](const std::string& folder) { ASSERT_EQ(mkfifo((folder + "/fifo.edb").c_str(), 0600), 0); }},
        Claim{"a_witness_that_is_the_file_itself", [](JournalFixture& j) { j.witnesses = {witness_named("a.edb")}; }, -22},
        Claim{"a_journal_that_is_a_link", [](JournalFixture&) {}, -22,
              [](const std::string& folder) {
                  std::filesystem::rename(folder + "/a.edb-journal", folder + "/elsewhere");
                  std::filesystem::create_symlink(folder + "/elsewhere", folder + "/a.edb-journal");
              }},
        Claim{"bytes_after_the_witnesses", [](JournalFixture& j) { j.after_witnesses = "x"; }, -22},
        Claim{"another_magic", [](JournalFixture& j) { j.magic = 0x4A52564E; }, -22},
        Claim{"another_version", [](JournalFixture& j) { j.version = 3; }, -23},
        Claim{"a_shared_journal_without_a_part_for_the_file", shared_with({"b.edb", "c.edb"}), -22},
        Claim{"a_shared_journal_with_the_file_twice", shared_with({"a.edb", "a.edb"}), -22},
        Claim{"a_shared_journal_of_one_file", shared_with({"a.edb"}), -22},
        Claim{"a_shared_part_named_by_a_path", shared_with({"a.edb", "../b.edb"}), -22},
        Claim{"a_shared_journal_of_nine_files", shared_with({"a.edb", "b", "c", "d", "e", "f", "g", "h", "i"}), -22}),
    [](const ::testing::TestParamInfo<Claim>& info) { return std::string(info.param.name); });

TEST_F(JournalClaims, ASoundJournalPutsTheOldBytesBackAndGoes) {
    put_file_bytes(path("a.edb-journal"), journal_bytes(sound_journal()));
    ASSERT_TRUE(open_record_file("a.edb")) << store_error_code();
    close_record_file();
    EXPECT_TRUE(file_bytes(path("a.edb")) == before);
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
}

// Another file's part would write a new magic into this one, were it read.
TEST_F(JournalClaims, ASharedJournalPutsBackOnlyTheFilesOwnPart) {
    JournalFixture journal = sound_journal();
    journal.version = 2;
    journal.parts = {{"b.edb", journal.original_length, {{0, "WXDB"}}},
                     {"a.edb", journal.original_length, journal.ranges}};
    put_file_bytes(path("a.edb-journal"), journal_bytes(journal));
    ASSERT_TRUE(open_record_file("a.edb")) << store_error_code();
    close_record_file();
    EXPECT_TRUE(file_bytes(path("a.edb")) == before);
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
}

TEST_F(JournalClaims, AJournalWhoseChecksumIsWrongIsOnlyRemoved) {
    std::string torn = journal_bytes(sound_journal());
    torn.back() ^= 1;
    put_file_bytes(path("a.edb-journal"), torn);
    ASSERT_TRUE(open_record_file("a.edb")) << store_error_code();
    close_record_file();
    EXPECT_TRUE(file_bytes(path("a.edb")) == now);
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
}

// The witness beside the file is found by its name, wherever the folder is:
// a ledger folder moved after a crash keeps its changes.
TEST_F(JournalClaims, AWitnessIsFoundBesideTheFileAfterTheFolderMoved) {
    ASSERT_TRUE(open_record_file("b.edb"));
    ASSERT_TRUE(append_record({{"余额", TypedValue::of_integer(7)}}));  // id 1
    close_record_file();
    JournalFixture journal = sound_journal();
    journal.witnesses = {witness_named("b.edb")};
    put_file_bytes(path("a.edb-journal"), journal_bytes(journal));
    const std::string moved = directory_ + "-moved";
    std::filesystem::rename(directory_, moved);
    std::filesystem::create_directory(directory_);  // the test's own folder, removed at its end
    std::filesystem::current_path(directory_);       // so that no name resolves in the moved one
    ASSERT_TRUE(open_record_file(moved + "/a.edb")) << store_error_code();
    close_record_file();
    EXPECT_TRUE(file_bytes(moved + "/a.edb") == now) << "the witnessed change was put back";
    EXPECT_FALSE(std::filesystem::exists(moved + "/a.edb-journal"));
    std::filesystem::remove_all(moved);
}

}  // namespace
}  // namespace morvane::testing
