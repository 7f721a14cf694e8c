/*
 * Checks how values are converted, stored and read back as record fields, which kinds are refused
 * and which mistakes are fatal. Fields lie packed behind a 4-byte record id, so the raw-byte
 * checks add up header, descriptors and the widths of preceding fields to find a position. A
 * refused write returns false and sets a code, while a read that cannot be resolved raises a fatal
 * error, which the fixtures' tests catch as an exception.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "call_counter.h"
#include "store/file_io.h"
#include "store_test_support.h"

namespace morvane::testing {
namespace {

class Fields : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        // One field for each type number from 1 to 10; only x needs a capacity, here 5 bytes.
        ASSERT_TRUE(create_record_file("all.edb", {{"b", 1}, {"s", 2}, {"i", 3}, {"l", 4}, {"f", 5}, {"d", 6},
                                                   {"t", 7}, {"m", 8}, {"p", 9}, {"x", 10, 5}}));
        ASSERT_TRUE(open_record_file("all.edb"));
        ASSERT_TRUE(add_blank_record());
    }

    // The stored bytes of a field of record 0.
    std::string stored(uint32_t offset, uint32_t width) {
        // The 4 skips the record id, so the offset counts from the first field.
        return file_bytes(path("all.edb")).substr(data_start + 4 + offset, width);
    }

    // 116 bytes precede the descriptors and ten of those take 72 each, so record 0 starts at 836.
    static constexpr size_t data_start = 116 + 10 * 72;
};

TEST_F(Fields, NumericConversionsOnWrite) {
    struct Case {
        const char* field;
        TypedValue value;
        int64_t expected;  // read back as the field's integer kind
    };
    // Fractions are dropped toward zero, then the low bytes that fit the field are kept:
    // 3000000000 becomes 3000000000 - 4294967296 = -1294967296, and -70000 in 16 bits becomes
    // -4464.
    const Case cases[] = {
        {"i", TypedValue::of_double(12.5), 12},
        {"i", TypedValue::of_double(-12.5), -12},
        {"i", TypedValue::of_double(3000000000.0), -1294967296},
        {"i", TypedValue::of_double(std::nan("")), 0},  // 0x8000000000000000, low bytes
        {"l", TypedValue::of_double(1e300), std::numeric_limits<int64_t>::min()},
        {"l", TypedValue::of_float(-2.75f), -2},
        {"i", TypedValue::of_byte(200), 200},
        {"i", TypedValue::of_short(-2), -2},
        {"i", TypedValue::of_long(0x1'0000'0005), 5},
        {"b", TypedValue::of_integer(0x1FF), 0xFF},
        {"s", TypedValue::of_integer(-70000), static_cast<int16_t>(-70000)},
        {"l", TypedValue::of_integer(-5), -5},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(write_field(c.field, c.value)) << c.field;
        TypedValue read = read_field(c.field);
        // The kind read back follows the field, not the value written, so it decides the accessor.
        int64_t got = read.kind == kind::Byte    ? read.as_byte()
                      : read.kind == kind::Short ? read.as_short()
                      : read.kind == kind::Long  ? read.as_long()
                                                 : read.as_integer();
        EXPECT_EQ(got, c.expected) << c.field;
    }
    // 16777217 is 2^24 + 1: a double holds it exactly, while a single rounds it to the even
    // neighbour 16777216.
    ASSERT_TRUE(write_field("d", TypedValue::of_integer(16777217)));
    EXPECT_EQ(read_field("d").as_double(), 16777217.0);
    ASSERT_TRUE(write_field("f", TypedValue::of_double(0.1)));
    EXPECT_EQ(read_field("f").as_float(), 0.1f);
    ASSERT_TRUE(write_field("f", TypedValue::of_integer(16777217)));
    EXPECT_EQ(read_field("f").as_float(), 16777216.0f);
    // The nearest single to 2^62 + 2^38 + 1 is 2^62 + 2^39; rounding by way
    // of a double would land on the tie 2^62 + 2^38 and go to 2^62.
    ASSERT_TRUE(write_field("f", TypedValue::of_long((int64_t{1} << 62) + (int64_t{1} << 38) + 1)));
    EXPECT_EQ(read_field("f").as_float(), std::ldexp(1.0f, 62) + std::ldexp(1.0f, 39));
}

TEST_F(Fields, KindsThatDoNotFitWriteNothing) {
    ASSERT_TRUE(write_field("i", TypedValue::of_integer(7)));
    std::string before = file_bytes(path("all.edb"));
    struct Case {
        const char* field;
        TypedValue value;
    };
    // Conversion stops at the numeric kinds: a truth value does not become an integer, nor a
    // double a date.
    const Case cases[] = {
        {"i", TypedValue::of_text("12")},       {"i", TypedValue::of_bool(true)},
        {"i", TypedValue::of_date_time(1.0)},   {"m", TypedValue::of_double(1.0)},
        {"x", TypedValue::of_integer(1)},       {"t", TypedValue::of_integer(1)},
        {"p", TypedValue::of_integer(1)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(write_field(c.field, c.value)) << c.field;
        EXPECT_EQ(store_error_code(), -72) << c.field;
    }
    EXPECT_EQ(file_bytes(path("all.edb")), before);
}

TEST_F(Fields, StoredFormsOfTheOtherKinds) {
    ASSERT_TRUE(write_field("m", TypedValue::of_date_time(45000.25)));
    double moment = 45000.25;
    // The sum is 28, the widths of b to t with no padding between them.
    EXPECT_EQ(stored(1 + 2 + 4 + 8 + 4 + 8 + 1, 8), std::string(reinterpret_cast<char*>(&moment), 8));
    // 0x100 has a zero low byte, so storing just that byte would turn true into false; the word is
    // reduced to 1 instead.
    ASSERT_TRUE(write_field("t", TypedValue::of_bool_word(0x100)));
    EXPECT_EQ(stored(1 + 2 + 4 + 8 + 4 + 8, 1), std::string(1, '\x01'));
    EXPECT_EQ(read_field("t").as_bool_word(), 1u);
    ASSERT_TRUE(write_field("p", TypedValue::of_subroutine(0xDEADBEEF)));
    EXPECT_EQ(read_field("p").as_bool_word(), 0xDEADBEEFu);
    // The 9 makes sure that the 0 read below comes from the write without a value.
    ASSERT_TRUE(write_field("i", TypedValue::of_integer(9)));
    ASSERT_TRUE(write_field("i"));  // no value: the empty value of the kind
    EXPECT_EQ(read_field("i").as_integer(), 0);
}

TEST_F(Fields, DateTimeIsKeptInItsRangeOnRead) {
    // Values outside -657434 to 2958465 come back as the nearer bound. A NaN has no nearer bound
    // and comes back as the lower one.
    const double cases[][2] = {{3e6, 2958465.0}, {-7e5, -657434.0}, {std::nan(""), -657434.0}, {1.5, 1.5}};
    for (const auto& c : cases) {
        ASSERT_TRUE(write_field("m", TypedValue::of_date_time(c[0])));
        TypedValue read = read_field("m");
        EXPECT_EQ(read.kind, kind::DateTime);
        EXPECT_EQ(read.as_double(), c[1]);
    }
}

TEST_F(Fields, FieldsByNumberAndByNameInAnyCase) {
    ASSERT_TRUE(create_record_file("n.edb", {{"Amount", 3}, {"ｗａｙ", 10, 10}}));
    ASSERT_TRUE(open_record_file("n.edb"));
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(write_field("AMOUNT", TypedValue::of_integer(41)));
    EXPECT_EQ(read_field(1).as_integer(), 41);
    // Field numbers count from 1 and a fraction is dropped, so 1.9 means field 1.
    EXPECT_EQ(read_field(TypedValue::of_double(1.9)).as_integer(), 41);
    ASSERT_TRUE(write_field(2, TypedValue::of_text("go")));
    EXPECT_EQ(read_field("ＷＡＹ").as_text(), "go");
    EXPECT_FALSE(write_field(3, TypedValue::of_integer(1)));
    EXPECT_EQ(store_error_code(), -61);
    EXPECT_FALSE(write_field("nothing", TypedValue::of_integer(1)));
    EXPECT_EQ(store_error_code(), -61);
}

TEST_F(Fields, MisuseRaisesTheFatalRuntimeError) {
    // Turns a call into a pair that can be compared; -999 with an empty text stands for a call
    // that raised nothing.
    auto fatal = [](auto call) -> std::pair<int32_t, std::string> {
        try {
            call();
        } catch (const FatalError& error) {
            return {error.code, error.what()};
        }
        return {-999, ""};
    };
    // A missing field is fatal for a read, whereas a write to one just returns false with -61.
    EXPECT_EQ(fatal([] { read_field("nothing"); }), std::make_pair(0, std::string("指定字段不存在")));
    EXPECT_EQ(fatal([] { read_field(TypedValue::of_bool(true)); }),
              std::make_pair(11, std::string("所提供参数的数据类型不符合要求")));
    EXPECT_EQ(fatal([] { write_field(TypedValue::of_date_time(1.0), TypedValue::of_integer(1)); }),
              std::make_pair(11, std::string("所提供参数的数据类型不符合要求")));
    EXPECT_EQ(fatal([] { read_fields({"i", "nothing"}); }), std::make_pair(0, std::string("指定字段不存在")));
    close_record_file();
    EXPECT_EQ(fatal([] { read_field("i"); }),
              std::make_pair(0, std::string("未指定当前数据库或者指定数据库未打开")));
    // Writing stays non-fatal without a current file, and reports -66 rather than the -67 of the
    // cursor calls.
    EXPECT_FALSE(write_field("i", TypedValue::of_integer(1)));
    EXPECT_EQ(store_error_code(), -66);
}

// Uses no fixture, so StoreTest's set-up does not run and the fatal error ends the process. An
// exit status keeps only the low 8 bits, which turns -1 into 255. EXPECT_EXIT runs the read in a
// child process, so the test program itself survives.
TEST(FieldsDeath, ReadWithNoCurrentFileEndsTheProcessWithMinusOne) {
    EXPECT_EXIT(read_field("余额"), ::testing::ExitedWithCode(255), "");
}

class TextFields : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        ASSERT_TRUE(open_record_file("zcgl.edb"));
        ASSERT_TRUE(add_blank_record());
    }
    // Four descriptors put the data at 116 + 4 * 72 = 404. The 12 skips the 4-byte id and the
    // 8-byte date, and 50 is the field's capacity.
    std::string way_bytes() { return file_bytes(path("zcgl.edb")).substr(404 + 12, 50); }
};

TEST_F(TextFields, ShortAndFullTexts) {
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text("abcd")));
    EXPECT_EQ(way_bytes(), "abcd" + std::string(46, '\0'));
    // A text that fills the field has no terminating zero, so reading has to stop at the capacity.
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(std::string(60, 'q'))));
    EXPECT_EQ(way_bytes(), std::string(50, 'q'));
    EXPECT_EQ(read_field("支出方式").as_text(), std::string(50, 'q'));
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text("")));
    EXPECT_EQ(way_bytes(), std::string(50, '\0'));
    TypedValue empty = read_field("支出方式");
    EXPECT_EQ(empty.kind, kind::Text);
    EXPECT_TRUE(empty.as_text().empty());
}

TEST_F(TextFields, LongTextIsCutAtTheLastWholeGbkCharacter) {
    // 49 ASCII bytes then a double-byte character: byte 50 would be a lead byte alone.
    std::string text = std::string(49, 'a') + "饭" + "x";
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(text)));
    EXPECT_EQ(way_bytes(), std::string(49, 'a') + '\0');
    EXPECT_EQ(read_field("支出方式").as_text(), std::string(49, 'a'));

    std::string chinese;
    for (int i = 0; i < 30; ++i) chinese += "饭";  // 60 bytes, 25 whole characters fit
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(chinese)));
    EXPECT_EQ(way_bytes(), chinese.substr(0, 50));
}

TEST_F(TextFields, ReadFieldsGivesWhatSeparateReadsGive) {
    ASSERT_TRUE(write_field("支出时间", TypedValue::of_date_time(45000.5)));
    ASSERT_TRUE(write_field("支出方式", TypedValue::of_text("饭")));
    ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(-3)));
    ASSERT_TRUE(write_field("支出备注", TypedValue::of_text("无")));
    // Field 3 is the amount, so it is asked for twice, once by number and once by name.
    const std::vector<FieldRef> fields = {"支出时间", "支出方式", 3, "支出金额", "支出备注"};
    auto same = [&](const char* when) {
        std::vector<TypedValue> together = read_fields(fields);
        int32_t together_code = store_error_code();
        int32_t separate_code = 0;
        // A separate read overwrites the code, so the combined read is compared with the code of
        // the last field.
        for (size_t i = 0; i < fields.size(); ++i) {
            TypedValue alone = read_field(fields[i]);
            separate_code = store_error_code();
            EXPECT_EQ(together[i].kind, alone.kind) << when << i;
            EXPECT_EQ(together[i].payload, alone.payload) << when << i;
            EXPECT_EQ(together[i].block, alone.block) << when << i;
        }
        EXPECT_EQ(together_code, separate_code) << when;
    };
    same("on a record");
    ASSERT_TRUE(skip_records(1));
    same("after the last record");
    ASSERT_TRUE(skip_records(-2));
    same("before the first record");
    EXPECT_EQ(store_error_code(), -60);

    // A file cut inside its last record: the early fields are there, the later ones are not.
    go_to_first_record();
    // The amount starts at byte 4 + 8 + 50 = 62 of the record and the memo at 66, so a cut at 64
    // leaves two bytes of the amount.
    ASSERT_EQ(0, truncate(path("zcgl.edb").c_str(), 404 + 64));  // amount torn, memo gone
    same("in a cut record");
    EXPECT_EQ(store_error_code(), -10);
}

TEST_F(TextFields, ReadFieldCostsOneLockOneReadOneUnlock) {
    CallCounter::install();
    read_field("支出备注");
    // Four fields fetched together cost the same as one alone, because a single pread under one
    // lock covers them.
    read_fields({"支出时间", "支出方式", "支出金额", "支出备注"});
    CallCounter::remove();
    EXPECT_EQ(CallCounter::locks, 2);
    EXPECT_EQ(CallCounter::preads, 2);
    EXPECT_EQ(CallCounter::unlocks, 2);
    EXPECT_EQ(CallCounter::fstats, 0);
    EXPECT_EQ(CallCounter::pwrites, 0);
}

TEST_F(TextFields, FailedWriteLeavesTheRecordAlone) {
    ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(5)));
    std::string before = file_bytes(path("zcgl.edb"));
    // The table of file calls is shared, so the copy is put back before anything else writes. The
    // checks in between are EXPECT because a failing ASSERT would return at once and leave the
    // failing pwrite in place.
    store::FileIo saved = store::file_io();
    store::file_io().pwrite = [](int, const void*, size_t, off_t) -> ssize_t { return errno = ENOSPC, -1; };
    EXPECT_FALSE(write_field("支出金额", TypedValue::of_integer(6)));
    EXPECT_EQ(store_error_code(), -14);
    store::file_io() = saved;
    EXPECT_EQ(file_bytes(path("zcgl.edb")), before);
    EXPECT_EQ(record_cursor(), 0);
}

}  // namespace
}  // namespace morvane::testing
