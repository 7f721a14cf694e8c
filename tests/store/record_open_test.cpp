/*
 * Checks what opening a record file accepts, repairs or refuses, and what happens to the set of
 * open files around it. Tests start from a sound file of known bytes, damage or extend it at fixed
 * offsets, write it back, open it, and then compare the result code, the current file and the
 * bytes on disk. The open files and the current one live in the shared store::record_store(), so a
 * file has to be closed before a test opens it again. The later half builds whole files from raw
 * bytes, to reach headers that create_record_file would not be asked to make.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "store_test_support.h"

namespace morvane::testing {
namespace {

// Each test begins with zcgl.edb on disk but not open: creating a file does not make it current.
// Its four descriptors of 72 bytes after the 116 bytes of header and field count put the first
// record at byte 404.
class OpenRecordFile : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        sound_ = file_bytes(path("zcgl.edb"));
    }

    // A zcgl.edb with n blank records, written as bytes.
    std::string with_records(int n) {
        // A record is a 4-byte id and 162 zero bytes, 166 in all, so with_records(2) is 404 + 2 *
        // 166 = 736 bytes. The count at 16 and the next id at 20 are replaced together, which
        // keeps them in step with the ids 1..n just appended.
        std::string bytes = sound_;
        for (int i = 1; i <= n; ++i) bytes += i32_bytes(i) + std::string(162, '\0');
        bytes.replace(16, 8, i32_bytes(n) + i32_bytes(n + 1));
        return bytes;
    }

    // Bytes of zcgl.edb as created, without records. Tests damage copies of it, so one case cannot
    // leak into the next.
    std::string sound_;
};

// A failed open must be without effect on the store. Another file is therefore current throughout,
// and after each refusal it must still be current and the only one open.
TEST_F(OpenRecordFile, MalformedFilesGiveTheirCodesAndStayClosed) {
    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        int32_t code;
    };
    // Offsets: version 4, count 16, next id 20, record length 24, field count 112, descriptors
    // from 116. In a descriptor the type lies at +20, the offset at +24 and the capacity at +28,
    // so 116 + 72 + 20 is the second field's type. The cuts stop just short of a part: 111 of 112
    // header bytes, 114 inside the field count, 400 of 404 descriptor bytes. A version too high
    // gives -23 only if the record length holds; with length 0 as well, -22 wins.
    const Case cases[] = {
        {"bad magic", [](std::string& b) { b[0] = 'X'; }, -22},
        {"protected", [](std::string& b) { b[1] = 'C'; }, -78},
        {"version too high", [](std::string& b) { b.replace(4, 4, i32_bytes(0x00010001)); }, -23},
        {"version too high, record length 0",
         [](std::string& b) { b.replace(4, 4, i32_bytes(0x00010001)), b.replace(24, 4, i32_bytes(0)); }, -22},
        {"short header", [](std::string& b) { b.resize(111); }, -22},
        {"empty file", [](std::string& b) { b.clear(); }, -22},
        {"record length 0", [](std::string& b) { b.replace(24, 4, i32_bytes(0)); }, -22},
        {"negative count", [](std::string& b) { b.replace(16, 4, i32_bytes(-1)); }, -22},
        {"next id 0", [](std::string& b) { b.replace(20, 4, i32_bytes(0)); }, -22},
        {"no field count", [](std::string& b) { b.resize(114); }, -22},
        {"field count 0", [](std::string& b) { b.replace(112, 4, i32_bytes(0)); }, -22},
        {"field count huge", [](std::string& b) { b.replace(112, 4, i32_bytes(0x7FFFFFFF)); }, -22},
        {"short descriptors", [](std::string& b) { b.resize(400); }, -22},
        {"unended name", [](std::string& b) { b.replace(116, 17, std::string(17, 'a')); }, -22},
        {"type 0", [](std::string& b) { b.replace(116 + 20, 4, i32_bytes(0)); }, -22},
        {"type 13", [](std::string& b) { b.replace(116 + 72 + 20, 4, i32_bytes(13)); }, -22},
        {"negative offset", [](std::string& b) { b.replace(116 + 24, 4, i32_bytes(-4)); }, -22},
        {"text capacity 0", [](std::string& b) { b.replace(116 + 72 + 28, 4, i32_bytes(0)); }, -22},
    };
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("ye.edb"));
    for (const Case& c : cases) {
        std::string bytes = sound_;
        c.damage(bytes);
        put_file_bytes(path("bad.edb"), bytes);
        EXPECT_FALSE(open_record_file("bad.edb")) << c.what;
        // Read straight after the open, since a later store call may set the code anew.
        EXPECT_EQ(store_error_code(), c.code) << c.what;
        RecordFileInfo info;
        ASSERT_TRUE(record_file_info(info));
        EXPECT_EQ(info.base_name, "ye") << c.what << ": the current file changed";
    }
    // Counts entries as well as the current file: a refused open that left its entry behind would
    // show here.
    EXPECT_EQ(store::record_store().files.size(), 1u);
}

// An empty path gets the same code as a file that does not exist.
TEST_F(OpenRecordFile, MissingFileAndEmptyPath) {
    EXPECT_FALSE(open_record_file("nothing.edb"));
    EXPECT_EQ(store_error_code(), -3);
    EXPECT_FALSE(open_record_file(""));
    EXPECT_EQ(store_error_code(), -3);
    EXPECT_FALSE(has_current_record_file());
}

TEST_F(OpenRecordFile, DefaultExtensionAndCursorZero) {
    ASSERT_TRUE(create_record_file("ye", balance_layout()));
    ASSERT_TRUE(open_record_file("ye"));
    EXPECT_EQ(record_cursor(), 0);
    RecordFileInfo info;
    ASSERT_TRUE(record_file_info(info));
    // A name without an extension gets .EDB in capitals, both when creating and when opening. This
    // matters where file names are case-sensitive.
    EXPECT_EQ(info.full_path, path("ye.EDB"));
    EXPECT_EQ(info.base_name, "ye");
    // 116 + 72 for the single descriptor.
    EXPECT_EQ(info.data_start, 188);
}

// The count in the header decides, not the length: 836 bytes with a count of 2 are cut to 736, and
// the 100 surplus bytes are not taken for a record.
TEST_F(OpenRecordFile, LengthBeyondTheCountIsCutBack) {
    put_file_bytes(path("zcgl.edb"), with_records(2) + std::string(100, 'z'));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    EXPECT_EQ(file_bytes(path("zcgl.edb")), with_records(2));
    EXPECT_EQ(record_count(), 2);
}

// Only whole records survive. 404 + 3 * 166 = 902 bytes less 100 leaves 802, and (802 - 404) / 166
// gives 2 whole records with 66 bytes over; the file ends at 736. The next id stays 4, so the lost
// record's id 3 is not given out again.
TEST_F(OpenRecordFile, LengthShortOfTheCountLowersTheCount) {
    std::string bytes = with_records(3);
    bytes.resize(bytes.size() - 100);  // record 2 is partial
    put_file_bytes(path("zcgl.edb"), bytes);
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    EXPECT_EQ(record_count(), 2);
    std::string repaired = file_bytes(path("zcgl.edb"));
    EXPECT_EQ(repaired.size(), 404u + 2 * 166);
    EXPECT_EQ(i32_at(repaired, 16), 2);
    EXPECT_EQ(i32_at(repaired, 20), 4);  // next record id untouched
}

// A refused open can still have changed the file: the length is repaired before the field types
// are checked, and the repair is not taken back.
TEST_F(OpenRecordFile, RepairOfTheCountStaysWhenADescriptorIsBad) {
    std::string bytes = with_records(3);
    bytes.resize(bytes.size() - 100);
    bytes.replace(116 + 20, 4, i32_bytes(13));  // checked only after the repair
    put_file_bytes(path("zcgl.edb"), bytes);
    EXPECT_FALSE(open_record_file("zcgl.edb"));
    EXPECT_EQ(store_error_code(), -22);
    std::string after = file_bytes(path("zcgl.edb"));
    EXPECT_EQ(after.size(), 404u + 2 * 166);
    EXPECT_EQ(i32_at(after, 16), 2);
}

// Without the right to write, the two mismatches part ways. A file too short for its count is
// refused with -48, while surplus bytes are ignored and left in place. The byte comparison at the
// end also shows that none of the four refused changes reached the disk.
TEST_F(OpenRecordFile, ReadOnlyNeverRepairs) {
    std::string short_file = with_records(3);
    short_file.resize(short_file.size() - 100);
    put_file_bytes(path("short.edb"), short_file);
    EXPECT_FALSE(open_record_file("short.edb", "", true));
    EXPECT_EQ(store_error_code(), -48);
    EXPECT_EQ(file_bytes(path("short.edb")), short_file);

    std::string long_file = with_records(1) + "tail";
    put_file_bytes(path("long.edb"), long_file);
    ASSERT_TRUE(open_record_file("long.edb", "", true));
    EXPECT_EQ(record_count(), 1);
    EXPECT_FALSE(write_field("支出金额", TypedValue::of_integer(1)));
    EXPECT_EQ(store_error_code(), -6);
    EXPECT_FALSE(add_blank_record());
    EXPECT_FALSE(delete_record());
    EXPECT_FALSE(purge_deleted_records());
    EXPECT_EQ(file_bytes(path("long.edb")), long_file);
}

// Sameness is that of the file, not of its name: another spelling, a hard link and a symbolic link
// are all recognised. The link leads to zcgl.edb, which is open but not current, so the search has
// to cover every open file.
TEST_F(OpenRecordFile, SecondOpenOfTheSameFileFailsAndChangesNothing) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(open_record_file("ye.edb"));
    ASSERT_EQ(0, symlink(path("zcgl.edb").c_str(), path("link.edb").c_str()));
    ASSERT_EQ(0, link(path("ye.edb").c_str(), path("hard.edb").c_str()));
    for (const char* again : {"ye.edb", "./ye.edb", "hard.edb"}) {
        EXPECT_FALSE(open_record_file(again)) << again;
        EXPECT_EQ(store_error_code(), -38) << again;
    }
    // The working directory changes after the opens, so recognition must not depend on relative
    // names still resolving as they did then.
    std::filesystem::create_directory(path("sub"));
    std::filesystem::current_path(path("sub"));
    EXPECT_FALSE(open_record_file("../link.edb"));
    EXPECT_EQ(store_error_code(), -38);
    RecordFileInfo info;
    ASSERT_TRUE(record_file_info(info));
    EXPECT_EQ(info.base_name, "ye");
    EXPECT_EQ(store::record_store().files.size(), 2u);
}

// Something in a record file's place that is no file is refused with -22,
// read-only too: a FIFO must not hold the open until somebody writes into it.
TEST_F(OpenRecordFile, WhatIsNoFileIsRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(path("fifo.edb").c_str(), 0644), 0);
    std::filesystem::create_directory(path("folder.edb"));
    alarm(60);  // an open held for good fails the test instead of hanging it
    for (const char* name : {"fifo.edb", "folder.edb"}) {
        // On Linux a plain read-only open of a FIFO waits for a writer while a read-write one
        // returns at once, so testing one mode would not cover the other.
        for (const bool read_only : {false, true}) {
            EXPECT_FALSE(open_record_file(name, "", read_only)) << name << " read-only " << read_only;
            // Either code passes; what counts is that the open returns and fails.
            EXPECT_TRUE(store_error_code() == -22 || store_error_code() == -4) << name << ": " << store_error_code();
        }
    }
    // Cancels the pending alarm, which would otherwise strike a later test in the same process.
    alarm(0);
}

// The counters as another copy left them since the open, as the whole
// header gives them; -67 without a current file.
TEST_F(OpenRecordFile, CountersAreReadAnewAsTheHeaderGivesThem) {
    RecordCounters counters;
    EXPECT_FALSE(record_file_counters(counters));
    EXPECT_EQ(store_error_code(), -67);
    put_file_bytes(path("zcgl.edb"), with_records(2));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    // A descriptor of its own bypasses the store, which therefore cannot learn of the change
    // except by reading the file again.
    const int fd = ::open(path("zcgl.edb").c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // The file still holds two records. A count of 3 can thus come only from the header, not from
    // the file's length or from what the open remembered.
    const std::string raised = i32_bytes(3) + i32_bytes(9);  // as another copy's recordings leave them
    ASSERT_EQ(pwrite(fd, raised.data(), raised.size(), record_format::counters_offset), ssize_t(raised.size()));
    ::close(fd);
    ASSERT_TRUE(record_file_counters(counters));
    RecordFileInfo info;
    ASSERT_TRUE(record_file_info(info));
    EXPECT_EQ(counters.record_count, 3);
    EXPECT_EQ(counters.next_record_id, 9);
    // record_file_info must show the raised values too, so both calls have to read the header
    // afresh.
    EXPECT_EQ(counters.record_count, info.header.record_count);
    EXPECT_EQ(counters.next_record_id, info.header.next_record_id);
    EXPECT_EQ(counters.record_length, info.header.record_length);
    EXPECT_EQ(counters.created, info.header.created);
}

TEST_F(OpenRecordFile, CloseByAliasBaseNameOrPath) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(create_record_file("zrgl.edb", income_layout()));
    ASSERT_TRUE(open_record_file("zcgl.edb", "Expenses"));
    ASSERT_TRUE(open_record_file("ye.edb"));
    ASSERT_TRUE(open_record_file("zrgl.edb"));
    // A reference, so the sizes below follow each close.
    auto& files = store::record_store().files;

    // A name that matches no open file closes nothing, not even the current one.
    close_record_file("nothing");
    EXPECT_EQ(files.size(), 3u);
    // Removing an entry ahead of the current one must not shift which file is current: zrgl stays
    // so.
    close_record_file("EXPENSES");  // alias, any case; lay before the current file
    EXPECT_EQ(files.size(), 2u);
    RecordFileInfo info;
    ASSERT_TRUE(record_file_info(info));
    EXPECT_EQ(info.base_name, "zrgl");
    close_record_file(path("YE.EDB"));  // full path, any case
    EXPECT_EQ(files.size(), 1u);
    ASSERT_TRUE(has_current_record_file());
    close_record_file("ZRGL");  // base name: the current file, so none is current after
    EXPECT_TRUE(files.empty());
    EXPECT_FALSE(has_current_record_file());
    // Closing with no current file is no error and leaves code 0.
    close_record_file();
    EXPECT_EQ(store_error_code(), 0);
}

// No other open file moves up in its place. Calls that need a current file then fail with -67
// although zcgl is still open, and it can still be closed by name.
TEST_F(OpenRecordFile, ClosingTheCurrentFileLeavesNoneCurrent) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("zcgl.edb"));
    ASSERT_TRUE(open_record_file("ye.edb"));
    close_record_file();
    EXPECT_FALSE(has_current_record_file());
    EXPECT_EQ(store::record_store().files.size(), 1u);
    EXPECT_EQ(record_count(), 0);
    EXPECT_EQ(store_error_code(), -67);
    close_record_file("zcgl");
}

// The file itself is sound, so the codes come from the arguments: -24 for the alias, -30 for a
// list of index files that is not empty.
TEST_F(OpenRecordFile, UnsupportedCapabilitiesFailCleanly) {
    EXPECT_FALSE(open_record_file("zcgl.edb", "1bad"));
    EXPECT_EQ(store_error_code(), -24);
    std::vector<Text> index = {"zcgl.enx"};
    EXPECT_FALSE(open_record_file("zcgl.edb", "", false, 1, {}, "", index));
    EXPECT_EQ(store_error_code(), -30);
    EXPECT_FALSE(has_current_record_file());
}

TEST_F(OpenRecordFile, AuxiliaryFileIsChecked) {
    // A field of type 12 makes the creation write notes.EDT beside the record file.
    ASSERT_TRUE(create_record_file("notes.edb", {{"text", 12}, {"n", 3}}));
    std::string aux = file_bytes(path("notes.EDT"));
    ASSERT_TRUE(open_record_file("notes.edb"));
    ASSERT_TRUE(add_blank_record());
    EXPECT_EQ(read_field("text").kind, kind::Text);
    EXPECT_EQ(store_error_code(), 0);
    // Empty text can be stored in such a field; content is refused with -59.
    EXPECT_TRUE(write_field("text", TypedValue::of_text("")));
    EXPECT_FALSE(write_field("text", TypedValue::of_text("content")));
    EXPECT_EQ(store_error_code(), -59);
    // Needed before the cases: while the file is open, another open would fail with -38 and hide
    // the codes expected below.
    close_record_file();

    struct Case {
        std::function<void()> damage;
        int32_t code;
    };
    // A missing file and one of only 4 bytes share -35. The others keep the full length and change
    // one part each: the first 4 bytes give -37, the number at byte 4 gives -36. Each write starts
    // from the saved bytes, so the removal in the first case does not carry over.
    const Case cases[] = {
        {[&] { std::filesystem::remove(path("notes.EDT")); }, -35},
        {[&] { put_file_bytes(path("notes.EDT"), "WEDT"); }, -35},
        {[&] { put_file_bytes(path("notes.EDT"), "XXXX" + aux.substr(4)); }, -37},
        {[&] { put_file_bytes(path("notes.EDT"), aux.substr(0, 4) + i32_bytes(2) + aux.substr(8)); }, -36},
    };
    for (const Case& c : cases) {
        c.damage();
        EXPECT_FALSE(open_record_file("notes.edb"));
        EXPECT_EQ(store_error_code(), c.code);
    }
}

// A record file written byte by byte: "WEDB", version 0x00010000, creation
// moment 0, the counters, the record length, zero reserved bytes, the field
// count, one descriptor per field, then the records.
struct FieldBytes {
    const char* name;
    // The offset counts from the start of the record, whose first 4 bytes are the id, so a first
    // field normally lies at 4. Capacity is 0 for fields that are not Text.
    uint32_t type, offset, capacity;
};

// Nothing is checked or made consistent here: the record length, count and offsets go in as given,
// so a case can contradict itself. The result has 116 + 72 * fields bytes before the records.
std::string record_file_bytes(int32_t record_length, int32_t count, const std::vector<FieldBytes>& fields,
                              const std::string& records = {}) {
    std::string bytes = "WEDB" + i32_bytes(0x00010000) + std::string(8, '\0') + i32_bytes(count) +
                        i32_bytes(count + 1) + i32_bytes(record_length) + std::string(84, '\0') +
                        i32_bytes(static_cast<int32_t>(fields.size()));
    for (const FieldBytes& field : fields) {
        // Padded with zeros to 20 bytes; with three numbers and 40 reserved bytes that makes the
        // 72 of a descriptor.
        std::string name = field.name;
        name.resize(20, '\0');
        bytes += name + i32_bytes(static_cast<int32_t>(field.type)) + i32_bytes(static_cast<int32_t>(field.offset)) +
                 i32_bytes(static_cast<int32_t>(field.capacity)) + std::string(40, '\0');
    }
    return bytes + records;
}

// Ids 1..count, each followed by zero bytes to the record length (the id is
// cut short where the record is shorter than 4 bytes).
std::string numbered_records(int32_t count, int32_t record_length) {
    // For length 8, id and zeros make 12 bytes, cut to 8; for length 2 just the first two bytes of
    // the id remain.
    std::string records;
    for (int32_t id = 1; id <= count; ++id)
        records += (i32_bytes(id) + std::string(record_length, '\0')).substr(0, record_length);
    return records;
}

// The record length and the Text capacities decide what a reader allocates
// and how far it reads, so they must be what the fields make and no more
// than the format allows; the file is refused before anything is written.
TEST_F(OpenRecordFile, ClaimsBeyondWhatTheFieldsMakeAreRefusedUntouched) {
    // A 4-byte number behind the id, so the only record length that fits it is 8.
    const FieldBytes balance{"n", 3, 4, 0};
    struct Case {
        const char* what;
        std::string bytes;
        int32_t code;
    };
    // The record length must equal 4 plus the widths of the fields: 7 and 9 fail for the balance
    // field, and 4 + 4 + 8 = 16 passes in either order. The limit of 1024 holds for one Text
    // field, not the record, so three of them make a valid 3076. A field must end within the
    // record (6 + 4 > 8 fails), yet it may overlap the id. The lengths below 4 come with matching
    // records, so the file size gives no other ground for refusal.
    const Case cases[] = {
        {"272 bytes claiming records of 2^31-1 bytes",
         record_file_bytes(0x7FFFFFFF, 0, {balance}, std::string(84, 'r')), -22},
        {"Text capacity 0x7FFFFFF0 with the record length it makes",
         record_file_bytes(0x7FFFFFF4, 0, {{"t", 10, 4, 0x7FFFFFF0}}), -22},
        {"Text capacity 1025", record_file_bytes(1029, 0, {{"t", 10, 4, 1025}}), -22},
        {"Text capacity 1024", record_file_bytes(1028, 1, {{"t", 10, 4, 1024}}, numbered_records(1, 1028)), 0},
        {"record length 1", record_file_bytes(1, 3, {balance}, numbered_records(3, 1)), -22},
        {"record length 2, a full purge chunk of records",
         record_file_bytes(2, 81920, {balance}, numbered_records(81920, 2)), -22},
        {"record length 3", record_file_bytes(3, 2, {balance}, numbered_records(2, 3)), -22},
        {"record length one above the fields", record_file_bytes(9, 1, {balance}, numbered_records(1, 9)), -22},
        {"record length one below the fields", record_file_bytes(7, 1, {balance}, numbered_records(1, 7)), -22},
        {"a field far beyond its record", record_file_bytes(8, 1, {{"n", 3, 0x7FFFFFF0, 0}}, numbered_records(1, 8)),
         -22},
        {"a field ending past its record", record_file_bytes(8, 1, {{"n", 3, 6, 0}}, numbered_records(1, 8)), -22},
        {"a field over the record id, inside the record",
         record_file_bytes(8, 1, {{"n", 3, 0, 0}}, numbered_records(1, 8)), 0},
        {"fields inside the record in another order",
         record_file_bytes(16, 1, {{"a", 3, 12, 0}, {"b", 4, 4, 0}}, numbered_records(1, 16)), 0},
        {"many fields making a long record",
         record_file_bytes(4 + 3 * 1024, 0, {{"a", 10, 4, 1024}, {"b", 10, 1028, 1024}, {"c", 10, 2052, 1024}}), 0},
    };
    for (const Case& c : cases) {
        // Both modes must judge alike. The file is written anew each round, so a change made by
        // one open cannot affect the next.
        for (bool read_only : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (read_only ? ", read-only" : ", writable"));
            put_file_bytes(path("claims.edb"), c.bytes);
            EXPECT_EQ(open_record_file("claims.edb", "", read_only), c.code == 0);
            EXPECT_EQ(store_error_code(), c.code);
            if (c.code == 0) {
                EXPECT_EQ(record_count(), i32_at(c.bytes, 16));
                close_record_file();
            } else {
                EXPECT_FALSE(has_current_record_file());
            }
            // Holds for accepted files too: their length matches their count, so even a writable
            // open has nothing to repair.
            EXPECT_EQ(file_bytes(path("claims.edb")), c.bytes) << "the open changed the file";
        }
    }
}

}  // namespace
}  // namespace morvane::testing
