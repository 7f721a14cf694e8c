// The daily copies of the data files made at each start.
#include <sys/stat.h>

#include <filesystem>
#include <optional>

#include "ledger/data_backup.h"
#include "ledger/data_files.h"
#include "held_file.h"
#include "ledger_fixture.h"
#include "store/record_store.h"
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

// A kill part-way through a change of a record file leaves the file changed
// and its journal beside it. The day's copy is the file as the journal puts
// it back, never the torn one without the journal that would repair it.
TEST_F(BackupTest, AChangeThatAKillLeftHalfDoneIsPutRightBeforeItIsCopied) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    const std::string before = file_bytes("zcgl.edb");
    in_other_copy([this] {
        ASSERT_TRUE(open_record_file(path("zcgl.edb")));
        ASSERT_TRUE(begin_file_change());
        ASSERT_TRUE(save_file_for_change());
        go_to_first_record();
        ASSERT_TRUE(write_field(expense_kind().way_field, TypedValue::of_text("撕裂")));
        // The copy ends here as a kill would end it: the change never ends.
    });
    ASSERT_TRUE(exists("zcgl.edb-journal"));
    ASSERT_NE(file_bytes("zcgl.edb"), before);
    forget_boxes();
    restart();
    process_events();
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), before);
    EXPECT_EQ(file_bytes("zcgl.edb"), before);
    EXPECT_FALSE(exists("zcgl.edb-journal"));
    for (const auto& entry : fs::directory_iterator(path("backup/" + today())))
        EXPECT_EQ(entry.path().filename().string().find("journal"), std::string::npos) << entry.path();
    EXPECT_TRUE(box_texts().empty());
}

// The recycle bins hold entries that can still be brought back: they are
// copied with the books when they are there.
TEST_F(BackupTest, TheRecycleBinsAreCopiedWhenTheyAreThere) {
    start_configured();
    create_bin_file(expense_kind(), {{{make_date_time(2026, 12, 1, 9), "午饭", 12, "无"}, make_date_time(2026, 12, 2)}});
    restart();
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.del.edb")), file_bytes("zcgl.del.edb"));
    EXPECT_FALSE(exists(in_day(today(), "zrgl.del.edb")));
}

// Another copy of the program in the middle of a change: the backup waits
// for it as the ledger's changes wait, and copies the books after it.
TEST_F(BackupTest, AnotherCopysChangeIsWaitedFor) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    forget_boxes();
    {
        HeldFile held(path("ye.edb"), HeldFile::Span::whole_file, 300);
        ASSERT_TRUE(held.held());
        restart();
    }
    process_events();
    EXPECT_TRUE(box_texts().empty());
    for (const std::string& name : seven_files) EXPECT_EQ(file_bytes(in_day(today(), name)), file_bytes(name)) << name;
}

// The first start of a day copies what changed since the last copy and
// links the rest to it: no file is read whole for nothing.
TEST_F(BackupTest, AFileUnchangedSinceTheLastCopyIsNotCopiedAgain) {
    start_configured();
    const std::string yesterday = day_name(current_date_time() - 1);
    fs::rename(path("backup/" + today()), path("backup/" + yesterday));
    record(expense_kind(), "午饭", "12");
    restart();
    auto inode = [this](const std::string& name) {
        struct stat status {};
        ::stat(path(name).c_str(), &status);
        return status.st_ino;
    };
    for (const std::string& name : seven_files) EXPECT_EQ(file_bytes(in_day(today(), name)), file_bytes(name)) << name;
    EXPECT_NE(inode(in_day(today(), "zcgl.edb")), inode(in_day(yesterday, "zcgl.edb")));
    EXPECT_NE(inode(in_day(today(), "ye.edb")), inode(in_day(yesterday, "ye.edb")));
    EXPECT_EQ(inode(in_day(today(), "zrgl.edb")), inode(in_day(yesterday, "zrgl.edb")));
    EXPECT_EQ(inode(in_day(today(), "pz1.ini")), inode(in_day(yesterday, "pz1.ini")));
}

// A file lost or damaged at a start keeps its last good copy in the day's
// folder (the damaged bytes beside it), so starts with the damage cannot
// wear every good copy away.
struct BadFileCase {
    const char* name;
    bool damaged;  // else lost
};
void PrintTo(const BadFileCase& c, std::ostream* out) { *out << c.name; }

class BackupOfABadFileTest : public BackupTest, public ::testing::WithParamInterface<BadFileCase> {};

TEST_P(BackupOfABadFileTest, KeepsTheLastGoodCopy) {
    start_configured();
    record(expense_kind(), "午饭", "12");
    restart();
    const std::string yesterday = day_name(current_date_time() - 1);
    fs::rename(path("backup/" + today()), path("backup/" + yesterday));
    const std::string good = file_bytes("zcgl.edb");
    destroy_window(WindowId::main);
    std::string damaged = good;
    damaged[0] = char(damaged[0] ^ 0x5a);
    if (GetParam().damaged) write_file("zcgl.edb", damaged);
    else fs::remove(path("zcgl.edb"));

    ASSERT_TRUE(back_up_data_files(current_date_time()).failure.empty());
    ASSERT_TRUE(back_up_data_files(current_date_time()).failure.empty()) << "a second start the same day";
    EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), good);
    EXPECT_EQ(file_bytes(in_day(yesterday, "zcgl.edb")), good);
    if (GetParam().damaged) EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb.damaged")), damaged);
    else EXPECT_FALSE(exists(in_day(today(), "zcgl.edb.damaged")));
    EXPECT_EQ(file_bytes(in_day(today(), "zrgl.edb")), file_bytes("zrgl.edb"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BackupOfABadFileTest,
                         ::testing::Values(BadFileCase{"Damaged", true}, BadFileCase{"Lost", false}),
                         [](const auto& info) { return std::string(info.param.name); });

struct FailureCase {
    const char* name;
    bool hold_incomes;        // another copy holds zrgl.edb's records throughout the start
    bool file_in_backup_place;
    const char* failure;      // the box's first line; "{folder}" stands for the data folder
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class BackupFailureTest : public BackupTest, public ::testing::WithParamInterface<FailureCase> {};

// A backup that cannot be made is told once, after the window is up: the
// start goes on, and the day's earlier copy stays as it was.
TEST_P(BackupFailureTest, IsToldOnceAfterTheWindowIsUpAndKeepsTheEarlierCopy) {
    const FailureCase& c = GetParam();
    start_configured();
    const std::string earlier = file_bytes(in_day(today(), "zcgl.edb"));
    record(expense_kind(), "午饭", "12");
    if (c.file_in_backup_place) {
        fs::remove_all(path("backup"));
        write_file("backup", "x");
    }
    forget_boxes();
    {
        std::optional<HeldFile> held;
        if (c.hold_incomes) held.emplace(path("zrgl.edb"), HeldFile::Span::records);
        restart();
        EXPECT_TRUE(is_window_loaded(WindowId::main));
        EXPECT_TRUE(box_texts().empty()) << "the box waited for the window";
    }
    process_events();
    std::string failure = c.failure;
    if (const size_t at = failure.find("{folder}"); at != std::string::npos) failure.replace(at, 8, directory_);
    EXPECT_EQ(box_texts(), std::vector<Text>{failure + "\r\n今天的备份没有做成，此前的备份保持不变。"});
    if (c.file_in_backup_place) {
        EXPECT_EQ(file_bytes("backup"), "x");
    } else {
        EXPECT_EQ(file_bytes(in_day(today(), "zcgl.edb")), earlier);
        EXPECT_EQ(day_folders(), std::vector<std::string>{today()}) << "a half-made folder was left";
    }
    process_events();
    EXPECT_EQ(box_texts().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, BackupFailureTest,
    ::testing::Values(FailureCase{"AnotherCopyHoldsTheIncomes", true, false, "未能备份数据文件 zrgl.edb：加锁文件失败"},
                      FailureCase{"AFileStandsInTheBackupFoldersPlace", false, true,
                                  "未能建立备份文件夹 {folder}/backup：已有同名的文件"}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
}  // namespace morvane::testing
