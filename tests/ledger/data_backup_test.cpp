// The daily copies of the data files made at each start.
#include <filesystem>

#include "ledger/data_backup.h"
#include "ledger/data_files.h"
#include "ledger_fixture.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {
namespace fs = std::filesystem;

const std::vector<std::string> seven_files = {"zcgl.edb", "zrgl.edb", "ye.edb", "pz1.ini", "pz2.ini", "pz3.ini",
                                              "pz4.ini"};

std::string day_name(DateTime day) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02d-%02d", int(year_of(day)), int(month_of(day)), int(day_of(day)));
    return name;
}

class BackupTest : public LedgerTest {
protected:
    std::string today() const { return day_name(current_date_time()); }
    std::string in_day(const std::string& day, const std::string& name) const {
        return "backup/" + day + "/" + name;
    }
    std::vector<std::string> day_folders() const {
        std::vector<std::string> names;
        if (!exists("backup")) return names;
        for (const auto& entry : fs::directory_iterator(path("backup"))) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    void copy_data_into(const std::string& day) const {
        fs::create_directories(path("backup/" + day));
        for (const std::string& name : seven_files) write_file(in_day(day, name), file_bytes(name));
    }
    void restart() {
        destroy_window(WindowId::main);
        for (int i = 0; i < 100 && is_window_loaded(WindowId::main); ++i) process_events();
        start();
    }
};

TEST_F(BackupTest, AStartCopiesTheSevenFilesAsTheyWereBeforeItWroteAnything) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    const std::string after_recording = file_bytes("zcgl.edb");
    restart();
    ASSERT_EQ(day_folders(), std::vector<std::string>{today()});
    for (const std::string& name : seven_files) EXPECT_EQ(file_bytes(in_day(today(), name)), file_bytes(name)) << name;
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), after_recording);
}

TEST_F(BackupTest, AFirstRunHasNothingToCopy) {
    start();  // OK at the question
    EXPECT_EQ(directory_names().size(), 7u);
}

// Only ye.edb is there: the first-run chain then makes zcgl.edb and zrgl.edb,
// but the copy, made first, holds ye.edb alone.
TEST_F(BackupTest, TheCopyIsTakenBeforeTheFirstRunChainCreatesFiles) {
    create_balance_file(20);
    start();
    EXPECT_TRUE(exists("zcgl.edb"));
    EXPECT_EQ(file_bytes(in_day(today(), "ye.edb")), file_bytes("ye.edb"));
    EXPECT_FALSE(exists(in_day(today(), "zcgl.edb")));
}

TEST_F(BackupTest, NothingChangedSinceTheLastCopyMakesNoNewOne) {
    start_configured();
    restart();
    const std::string yesterday = day_name(current_date_time() - 1);
    fs::rename(path("backup/" + today()), path("backup/" + yesterday));
    restart();
    EXPECT_EQ(day_folders(), std::vector<std::string>{yesterday});
}

TEST_F(BackupTest, AChangeTheSameDayRenewsThatDaysCopyAndKeepsTheEarlierDays) {
    start_configured();
    const std::string yesterday = day_name(current_date_time() - 1);
    copy_data_into(yesterday);
    const std::string yesterdays_expenses = file_bytes("zcgl.edb");
    record(expense_kind(), "午饭", "12");
    restart();
    record(expense_kind(), "晚饭", "30");
    restart();
    EXPECT_EQ(day_folders(), (std::vector<std::string>{yesterday, today()}));
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), file_bytes("zcgl.edb"));
    EXPECT_EQ(stored_entries(expense_kind()).size(), 2u);
    EXPECT_EQ(file_bytes(in_day(yesterday, "zcgl.edb")), yesterdays_expenses);
    for (const std::string& name : directory_names()) EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
}

// An edit rewrites a record in place: the file keeps its size, and its copy
// must still be renewed.
TEST_F(BackupTest, AChangeThatKeepsTheFileSizeRenewsTheCopy) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    restart();
    std::string changed = file_bytes("zcgl.edb");
    ASSERT_FALSE(changed.empty());
    changed.back() = static_cast<char>(changed.back() ^ 1);
    write_file("zcgl.edb", changed);
    restart();
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), changed);
}

TEST_F(BackupTest, OnlyTheMostRecentFourteenDaysAreKept) {
    start_configured();
    record(expense_kind(), "午饭", "12");  // differs from the copies below
    const DateTime now = current_date_time();
    for (int days_ago = 20; days_ago >= 6; --days_ago) {  // 15 days
        fs::create_directories(path("backup/" + day_name(now - days_ago)));
        write_file(in_day(day_name(now - days_ago), "ye.edb"), "old");
    }
    fs::create_directories(path("backup/mine"));  // not a day folder: left alone
    restart();
    std::vector<std::string> expected = {"mine"};
    for (int days_ago = 18; days_ago >= 6; --days_ago) expected.push_back(day_name(now - days_ago));
    expected.push_back(today());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(day_folders(), expected);
    EXPECT_EQ(expected.size(), 1u + kept_backup_days);
}

}  // namespace
}  // namespace morvane::testing
