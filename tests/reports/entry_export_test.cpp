// CSV export: the bytes of a small ledger, and the same file read back by a
// real CSV reader (Python's csv module, as a spreadsheet would read it).
#include "reports/entry_export.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "csv_reader.h"
#include "reports/file_replace.h"
#include "values/date_time.h"
#include "values/gbk.h"

namespace morvane {
namespace {

const EntryFieldNames expense_header{"支出时间", "支出方式", "支出金额", "备注"};

const std::vector<LedgerEntry> expenses = {
    {make_date_time(2026, 12, 21, 8, 10, 16), "午饭", 12, "无"},
    {make_date_time(2026, 12, 21, 9), "书, 杂志", -3, "说\"好\"的\r\n第二行"},
};
const std::vector<LedgerEntry> incomes = {
    {make_date_time(2026, 12, 21, 8, 10, 16), "工资", 5000, "无"},
    {make_date_time(2026, 12, 1), "红包", 66, "无"},
};

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The rows Python's csv module reads from the file (utf-8-sig drops the BOM).
std::vector<std::vector<std::string>> read_back(const std::string& csv) {
    // Tests run in parallel processes: each file of its own.
    static int files = 0;
    const std::string path = std::filesystem::temp_directory_path() /
                             ("morvane-export-test-" + std::to_string(getpid()) + "-" + std::to_string(++files) + ".csv");
    EXPECT_EQ(replace_file_whole(path, csv), 0);
    auto rows = testing::csv_file_rows(path);
    std::filesystem::remove(path);
    return rows;
}

TEST(EntryExport, OneKindAsBytes) {
    const std::string csv = entries_csv(std::span(expenses).first(1), expense_header);
    EXPECT_EQ(csv, utf8(u8"\uFEFF支出时间,支出方式,支出金额,备注\r\n2026-12-21 08:10:16,午饭,12,无\r\n"));
    EXPECT_EQ(entries_csv({}, expense_header), utf8(u8"\uFEFF支出时间,支出方式,支出金额,备注\r\n"));
}

TEST(EntryExport, OneKindReadBackByACsvReader) {
    EXPECT_EQ(read_back(entries_csv(expenses, expense_header)),
              (std::vector<std::vector<std::string>>{
                  {utf8(u8"支出时间"), utf8(u8"支出方式"), utf8(u8"支出金额"), utf8(u8"备注")},
                  {"2026-12-21 08:10:16", utf8(u8"午饭"), "12", utf8(u8"无")},
                  {"2026-12-21 09:00:00", utf8(u8"书, 杂志"), "-3", utf8(u8"说\"好\"的\r\n第二行")},
              }));
}

TEST(EntryExport, BothKindsByMomentWithAKindColumn) {
    EXPECT_EQ(read_back(both_kinds_csv(expenses, incomes)),
              (std::vector<std::vector<std::string>>{
                  {utf8(u8"类型"), utf8(u8"时间"), utf8(u8"方式"), utf8(u8"金额"), utf8(u8"备注")},
                  {utf8(u8"支入"), "2026-12-01 00:00:00", utf8(u8"红包"), "66", utf8(u8"无")},
                  {utf8(u8"支出"), "2026-12-21 08:10:16", utf8(u8"午饭"), "12", utf8(u8"无")},
                  {utf8(u8"支入"), "2026-12-21 08:10:16", utf8(u8"工资"), "5000", utf8(u8"无")},
                  {utf8(u8"支出"), "2026-12-21 09:00:00", utf8(u8"书, 杂志"), "-3", utf8(u8"说\"好\"的\r\n第二行")},
              }));
}

// A text cell that a spreadsheet program would take for a formula (or that
// starts with a tab or CR, which some of them drop before looking) is led by
// an apostrophe, which they show as text; amounts and moments stay numbers.
TEST(EntryExport, TextThatASpreadsheetWouldEvaluateIsLedByAnApostrophe) {
    const std::pair<std::string, std::string> cases[] = {
        {"=1+2", "'=1+2"},
        {"+86 123", "'+86 123"},
        {"-5", "'-5"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\t=1", "'\t=1"},
        {"\r=1", "'\r=1"},
        {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
        {"lunch=12", "lunch=12"},
        {"a-b", "a-b"},
        {"'kept", "'kept"},
    };
    for (const auto& [text, cell] : cases) {
        const std::vector<LedgerEntry> entries = {{make_date_time(2026, 12, 21, 8), text, -7, text}};
        const auto rows = read_back(entries_csv(entries, expense_header));
        ASSERT_EQ(rows.size(), 2u) << text;
        EXPECT_EQ(rows[1], (std::vector<std::string>{"2026-12-21 08:00:00", cell, "-7", cell})) << text;
        const auto both = read_back(both_kinds_csv({}, entries));
        ASSERT_EQ(both.size(), 2u) << text;
        EXPECT_EQ(both[1], (std::vector<std::string>{utf8(u8"支入"), "2026-12-21 08:00:00", cell, "-7", cell})) << text;
    }
}

}  // namespace
}  // namespace morvane
