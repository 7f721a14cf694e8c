/*
 * Checks what create_record_file puts on disk by comparing raw bytes with images built by hand, so
 * a shift in the layout shows up even if the store could still read its own file. The creation
 * moment differs from run to run, so it is blanked before whole files are compared and tested on
 * its own. Refusals are checked as a false return, the code that store_error_code() gives straight
 * after, and what is or isn't left in the test's directory. Few tests open a file: those that need
 * a record in it, or need a current file to be left alone.
 */
#include <sys/stat.h>

#include "store_test_support.h"

namespace morvane::testing {
namespace {

using CreateRecordFile = StoreTest;

// Takes ints so that values above 0x7F, such as 0xD3, can stand in a braced list without a
// narrowing error. Appending one at a time also keeps zero bytes, which would end a string
// literal.
std::string hex_bytes(std::initializer_list<int> bytes) {
    std::string out;
    for (int b : bytes) out += static_cast<char>(b);
    return out;
}

// Everything but the creation moment (bytes 8..15).
std::string without_moment(std::string bytes) {
    // Without the size test, replace would throw on a file shorter than 8 bytes; a short file now
    // comes back as it is and fails the comparison instead.
    if (bytes.size() >= 16) bytes.replace(8, 8, 8, '\0');
    return bytes;
}

TEST_F(CreateRecordFile, BalanceFileIsTheExact188Bytes) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    EXPECT_EQ(store_error_code(), 0);
    // The header takes 116 bytes, with the record length at 24 and the field count at 112. One
    // 72-byte field entry follows: name padded to 20, type, offset, capacity and 40 zero bytes, so
    // 116 + 72 = 188. The record length of 8 is the 4 bytes before the first field plus a 4-byte
    // value.
    std::string expected = "WEDB" + hex_bytes({0x00, 0x00, 0x01, 0x00}) + std::string(8, '\0') +
                           i32_bytes(0) + i32_bytes(1) + i32_bytes(8) + std::string(84, '\0') + i32_bytes(1) +
                           hex_bytes({0xD3, 0xE0, 0xB6, 0xEE}) + std::string(16, '\0') + i32_bytes(3) +
                           i32_bytes(4) + i32_bytes(0) + std::string(40, '\0');
    ASSERT_EQ(expected.size(), 188u);
    std::string written = file_bytes(path("ye.edb"));
    EXPECT_EQ(without_moment(written), expected);
    // Read from the bytes as written, since the comparison above blanked this part.
    double moment = byte_order::get_f64(written, 8);
    EXPECT_GT(moment, 40000.0);  // a present-day local moment
}

TEST_F(CreateRecordFile, ExpenseAndIncomeFilesHaveThe404BytePrefix) {
    struct Layout {
        const char* file;
        std::vector<FieldInf> fields;
    };
    for (const Layout& layout : {Layout{"zcgl.edb", expense_layout()}, Layout{"zrgl.edb", income_layout()}}) {
        ASSERT_TRUE(create_record_file(layout.file, layout.fields));
        std::string expected = "WEDB" + hex_bytes({0x00, 0x00, 0x01, 0x00}) + std::string(8, '\0') +
                               i32_bytes(0) + i32_bytes(1) + i32_bytes(166) + std::string(84, '\0') + i32_bytes(4);
        // Each offset is the one before plus that field's width: 4 + 8 = 12, 12 + 50 = 62, 62 + 4
        // = 66, and 66 + 100 gives the record length of 166. Only the two text fields have a
        // capacity.
        const uint32_t offsets[] = {4, 12, 62, 66};
        const uint32_t capacities[] = {0, 50, 0, 100};
        for (size_t i = 0; i < 4; ++i) {
            std::string name = layout.fields[i].name;
            expected += name + std::string(20 - name.size(), '\0') + i32_bytes(layout.fields[i].type) +
                        i32_bytes(offsets[i]) + i32_bytes(capacities[i]) + std::string(40, '\0');
        }
        EXPECT_EQ(without_moment(file_bytes(path(layout.file))), expected) << layout.file;
    }
}

TEST_F(CreateRecordFile, FailuresWriteNothing) {
    struct Case {
        std::vector<FieldInf> fields;
        int32_t code;
    };
    // An empty first name counts as an empty list, hence -16 for both. The limits are probed one
    // step outside: a name of 17 bytes, types 0 and 13, capacities 0 and 1025. Names that differ
    // only in case are duplicates, full-width letters included.
    const Case cases[] = {
        {{}, -16},
        {{{"", 3}}, -16},
        {{{"1a", 3}}, -18},
        {{{"a b", 3}}, -18},
        {{{std::string(17, 'a'), 3}}, -18},
        {{{"ok", 0}}, -17},
        {{{"ok", 13}}, -17},
        {{{"ok", 10, 0}}, -19},
        {{{"ok", 10, 1025}}, -19},
        {{{"Amount", 3}, {"AMOUNT", 4}}, -20},
        {{{"ａ", 3}, {"Ａ", 4}}, -20},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(create_record_file("bad.edb", c.fields));
        EXPECT_EQ(store_error_code(), c.code);
        EXPECT_FALSE(std::filesystem::exists(path("bad.edb")));
    }
    EXPECT_FALSE(create_record_file("", balance_layout()));
    EXPECT_EQ(store_error_code(), -3);
}

TEST_F(CreateRecordFile, NameOf16BytesAndCapacityBoundsAreAccepted) {
    EXPECT_TRUE(create_record_file("a.edb", {{std::string(16, 'a'), 10, 1024}, {"b", 10, 1}}));
    std::string bytes = file_bytes(path("a.edb"));
    // Capacity is taken byte for byte, with nothing added for a terminator: 4 + 1024 + 1 = 1029.
    EXPECT_EQ(i32_at(bytes, 24), 4 + 1024 + 1);
}

TEST_F(CreateRecordFile, ListEndsAtTheFirstEmptyName) {
    // The valid field after the empty name must be dropped too, so the count is 2 and the record
    // length 4 + 4 + 1 = 9.
    ASSERT_TRUE(create_record_file("two.edb", {{"a", 3}, {"b", 7}, {"", 3}, {"d", 3}}));
    std::string bytes = file_bytes(path("two.edb"));
    EXPECT_EQ(i32_at(bytes, 112), 2);
    EXPECT_EQ(bytes.size(), 116u + 2 * 72);
    EXPECT_EQ(i32_at(bytes, 24), 4 + 4 + 1);
}

TEST_F(CreateRecordFile, DefaultExtensionAndReplacement) {
    // The dot in the folder's name must not pass for an extension of the file, and a name ending
    // in a dot gets no second one.
    std::filesystem::create_directory(path("d.x"));
    ASSERT_TRUE(create_record_file("d.x/ye", balance_layout()));
    EXPECT_TRUE(std::filesystem::exists(path("d.x/ye.EDB")));
    ASSERT_TRUE(create_record_file("d.x/z.", balance_layout()));
    EXPECT_TRUE(std::filesystem::exists(path("d.x/z.EDB")));

    // The old content is longer than the new file, so 188 bytes proves that no tail of it is left.
    put_file_bytes(path("ye.edb"), std::string(1000, 'x'));
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    EXPECT_EQ(file_bytes(path("ye.edb")).size(), 188u);
}

// Keeping an existing file: whatever it holds stays, and the call says the
// name was taken; nothing else appears beside it.
TEST_F(CreateRecordFile, KeepingAnExistingFileLeavesItsRecords) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("ye.edb"));
    // With a record in it, the file differs from a newly made one, so a silent replacement could
    // not pass.
    ASSERT_TRUE(append_record({{"余额", TypedValue::of_integer(7)}}));
    close_record_file();
    const std::string before = file_bytes(path("ye.edb"));
    EXPECT_FALSE(create_record_file("ye.edb", balance_layout(), ExistingFile::keep));
    EXPECT_EQ(store_error_code(), -12);
    EXPECT_EQ(file_bytes(path("ye.edb")), before);
    EXPECT_TRUE(create_record_file("new.edb", balance_layout(), ExistingFile::keep));
    EXPECT_EQ(file_bytes(path("new.edb")).size(), 188u);
    // Just ye.edb and new.edb: neither the refusal nor the creation leaves a working file behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory_), std::filesystem::directory_iterator()), 2);
}

TEST_F(CreateRecordFile, MissingDirectoryGivesTheFileSystemCode) {
    EXPECT_FALSE(create_record_file("no/such/ye.edb", balance_layout()));
    EXPECT_EQ(store_error_code(), -3);
}

TEST_F(CreateRecordFile, MemoFieldBringsA512ByteAuxiliaryFile) {
    ASSERT_TRUE(create_record_file("notes", {{"text", 12}}));
    std::string aux = file_bytes(path("notes.EDT"));
    ASSERT_EQ(aux.size(), 512u);
    EXPECT_EQ(aux.substr(0, 4), "WEDT");
    EXPECT_EQ(i32_at(aux, 4), 0x00010000);
    // Both files carry the same creation moment, not two readings of the clock.
    EXPECT_EQ(aux.substr(8, 8), file_bytes(path("notes.EDB")).substr(8, 8));
    EXPECT_EQ(i32_at(aux, 16), 1);
    EXPECT_EQ(aux.substr(20), std::string(492, '\0'));

    // An auxiliary file that cannot be made fails the call; the record file stays.
    std::filesystem::create_directory(path("blocked.EDT"));
    // A folder already holding the auxiliary file's name makes its creation fail. Type 11 needs
    // that file just as type 12 does.
    EXPECT_FALSE(create_record_file("blocked", {{"text", 11}}));
    EXPECT_EQ(store_error_code(), -50);
    EXPECT_EQ(file_bytes(path("blocked.EDB")).size(), 116u + 72);
}

// The second creation comes while ye.edb is open, and the current file must still be ye
// afterwards.
TEST_F(CreateRecordFile, DoesNotOpenOrChangeTheCurrentFile) {
    ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("ye.edb"));
    ASSERT_TRUE(create_record_file("other.edb", balance_layout()));
    RecordFileInfo info;
    ASSERT_TRUE(record_file_info(info));
    EXPECT_EQ(info.base_name, "ye");
}

}  // namespace
}  // namespace morvane::testing
