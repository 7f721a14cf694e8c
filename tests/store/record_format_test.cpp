/*
 * Tests the rules of the record format without opening a file: names, case folding, extensions,
 * header and descriptor checks, and the byte codecs. Text is handled as GBK, so a double-byte
 * character is stepped over as a unit, since its second byte may look like an ASCII letter or dot.
 * The validity checks return 0 or a negative code, and they are tried on altered copies of a valid
 * struct.
 */
#include <gtest/gtest.h>

#include "store/record_format.h"

namespace morvane {
namespace {

TEST(FieldNameRule, AcceptsAndRejectsByCharacterClass) {
    struct Case {
        const char* name;
        bool valid;
    };
    // Digits, ASCII or full-width, may follow the first character but not be it: Ａ１ passes, １号
    // does not.
    const Case cases[] = {
        {"Amount", true},      {"a_1", true},         {"_x", true},          {"余额", true},
        {"支出时间", true},    {"ＡＢｃ", true},       {"Ａ１", true},         {"あい", true},
        {"カナ", true},        {"1abc", false},       {".x", false},         {"１号", false},
        {"a b", false},        {"a-b", false},        {"余额：", false},      {"", false},
        {"a.b", false},        {"＃", false},
    };
    for (const Case& c : cases) EXPECT_EQ(is_valid_field_name(c.name), c.valid) << c.name;
    EXPECT_FALSE(is_valid_field_name(std::string("a\xB0", 2)));  // a lead byte cut off at the end
}

TEST(CaseFolding, FoldsAsciiAndFullWidthLettersOnly) {
    EXPECT_TRUE(equal_ignoring_case("Amount", "AMOUNT"));
    EXPECT_TRUE(equal_ignoring_case("ａｂ", "ＡＢ"));
    EXPECT_FALSE(equal_ignoring_case("余额", "余量"));
    // A trail byte in the range of "a".."z" (0x61) belongs to its character.
    std::string with_trail_a = "\x81\x61";
    EXPECT_EQ(fold_case(with_trail_a), with_trail_a);
}

TEST(ExtensionRule, AppendsOnlyWhereThereIsNone) {
    struct Case {
        const char* path;
        const char* expected;
    };
    // A lone trailing dot counts as no extension and is not doubled, and a dot in a folder name is
    // ignored. An extension that is already there stays, whatever it is.
    const Case cases[] = {
        {"data/ye", "data/ye.EDB"}, {"data/ye.", "data/ye.EDB"}, {"d.x/ye", "d.x/ye.EDB"},
        {"ye.edb", "ye.edb"},       {"/a/b.c/ye.x", "/a/b.c/ye.x"},
    };
    for (const Case& c : cases) EXPECT_EQ(with_default_extension(c.path, "EDB"), c.expected) << c.path;
    EXPECT_EQ(with_extension("d.x/ye.edb", "EDT"), "d.x/ye.EDT");
    EXPECT_EQ(with_extension("d.x/ye", "EDT"), "d.x/ye.EDT");
    // The trail byte 0x2E of a double-byte character is not a dot.
    std::string gbk_dot = "a\x81\x2E" "b";
    // The literal above is in two pieces because b is a hex digit and would otherwise join the
    // escape \x2E.
    EXPECT_EQ(with_default_extension(gbk_dot, "EDB"), gbk_dot + ".EDB");
}

TEST(FileHeaderRules, CodesInTheOrderAReaderChecks) {
    FileHeader sound;
    sound.record_length = 8;
    EXPECT_EQ(check_file_header(sound), 0);
    // The change is made to a copy, so it cannot carry over into the next check.
    auto with = [&](auto change) {
        FileHeader header = sound;
        change(header);
        return check_file_header(header);
    };
    EXPECT_EQ(with([](FileHeader& h) { h.magic = 0x41414141; }), -22);
    EXPECT_EQ(with([](FileHeader& h) { h.magic = record_format::protected_magic; }), -78);
    EXPECT_EQ(with([](FileHeader& h) { h.record_length = 0; }), -22);
    EXPECT_EQ(with([](FileHeader& h) { h.record_count = -1; }), -22);
    EXPECT_EQ(with([](FileHeader& h) { h.next_record_id = 0; }), -22);
    EXPECT_EQ(with([](FileHeader& h) { h.version = 0x00010001; }), -23);
    EXPECT_EQ(with([](FileHeader& h) { h.version = 0x00000001; }), 0);
}

TEST(FieldDescriptorRules, NameEndTypeOffsetAndCapacity) {
    FieldDescriptor sound;
    // Replacing two bytes for two keeps the name area at its fixed length.
    sound.name_area.replace(0, 2, "ab");
    sound.type = field_type::Text;
    sound.offset = 4;
    sound.capacity = 1;
    EXPECT_EQ(check_field_descriptor(sound), 0);
    auto with = [&](auto change) {
        FieldDescriptor field = sound;
        change(field);
        return check_field_descriptor(field);
    };
    // The area has 20 bytes: a name of 16 followed by zeros passes, one of 17 does not.
    EXPECT_EQ(with([](FieldDescriptor& f) { f.name_area = std::string(16, 'a') + std::string(4, '\0'); }), 0);
    EXPECT_EQ(with([](FieldDescriptor& f) { f.name_area = std::string(17, 'a') + std::string(3, '\0'); }), -22);
    EXPECT_EQ(with([](FieldDescriptor& f) { f.type = 0; }), -22);
    EXPECT_EQ(with([](FieldDescriptor& f) { f.type = 13; }), -22);
    // 0x80000000 is the first offset that would be negative as a signed 32-bit number.
    EXPECT_EQ(with([](FieldDescriptor& f) { f.offset = 0x80000000u; }), -22);
    EXPECT_EQ(with([](FieldDescriptor& f) { f.capacity = 0; }), -22);
    // An integer has a fixed width, so the capacity of 0 that is refused for text is accepted
    // here.
    EXPECT_EQ(with([](FieldDescriptor& f) { f.type = field_type::Integer, f.capacity = 0; }), 0);
}

TEST(Codec, HeaderAndDescriptorRoundTrip) {
    FileHeader header;
    header.created = 45000.5;
    header.record_count = 3;
    header.next_record_id = 9;
    header.record_length = 166;
    std::string bytes = encode_file_header(header);
    ASSERT_EQ(bytes.size(), 112u);
    auto decoded = decode_file_header(bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->created, 45000.5);
    EXPECT_EQ(decoded->record_count, 3);
    EXPECT_EQ(decoded->next_record_id, 9);
    EXPECT_EQ(decoded->record_length, 166);
    // Input one byte short is refused rather than decoded in part: 111 of 112 for a header, and
    // below, 71 of 72 for a descriptor.
    EXPECT_FALSE(decode_file_header(bytes.substr(0, 111)));
    EXPECT_FALSE(decode_field_descriptor(std::string(71, '\0')));
    EXPECT_EQ(stored_width(field_type::Text, 50), 50u);
    EXPECT_EQ(stored_width(field_type::DateTime, 0), 8u);
    // An unknown type yields a width of 0, which no real field has, instead of an error.
    EXPECT_EQ(stored_width(13, 0), 0u);
}

}  // namespace
}  // namespace morvane
