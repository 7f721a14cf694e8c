// Books that cannot be read, or only read: the user is told which file and
// why, nothing passes for the whole books, and a folder that may only be
// read still shows them.
#include <sys/mount.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include <QString>

#include "ledger/data_files.h"
#include "ledger/entry_export_actions.h"
#include "ledger_fixture.h"
#include "store/file_io.h"
#include "store/record_store.h"
#include "ui/save_dialog.h"
#include "ui/windows.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

class UnreadableBooksTest : public LedgerTest {
protected:
    void make_books() {
        create_entry_file(expense_kind());
        add_stored_entry(expense_kind(), {45000.5, "午饭", 12, "无"});
        create_entry_file(income_kind());
        add_stored_entry(income_kind(), {45000.6, "工资", 100, "无"});
        create_balance_file(88);
        for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
    }
};

// An entry file that cannot be read: its list says so instead of showing an
// empty page, and the export of the whole books writes nothing rather than
// half of them under the name of all.
TEST_F(UnreadableBooksTest, AnEntryFileThatCannotBeReadIsNamedWithItsReason) {
    struct Case {
        const char* what;
        const EntryKind* kind;
        void (*damage)(const std::string& path);
        const char* told;
    };
    const Case cases[] = {
        {"a damaged header", &expense_kind(),
         [](const std::string& p) { std::fstream(p, std::ios::binary | std::ios::in | std::ios::out).put('X'); },
         "无法读取支出记录 zcgl.edb：指定文件不是数据库文件"},
        {"a FIFO", &expense_kind(), [](const std::string& p) { fs::remove(p), mkfifo(p.c_str(), 0644); },
         "无法读取支出记录 zcgl.edb：指定文件不是数据库文件"},
        {"a directory", &income_kind(), [](const std::string& p) { fs::remove(p), fs::create_directory(p); },
         "无法读取支入记录 zrgl.edb：无效的路径"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        make_books();
        c.damage(path(c.kind->record_file));
        start();
        forget_boxes();
        click_toolbar(c.kind == &expense_kind() ? toolbar_expense_list : toolbar_income_list);
        EXPECT_EQ(box_texts(), std::vector<Text>{c.told});
        EXPECT_TRUE(list_rows(c.kind->list).empty());

        forget_boxes();
        bool asked = false;
        set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> {
            asked = true;
            return directory_ + "/all.csv";
        });
        export_whole_ledger();
        EXPECT_EQ(box_texts(), std::vector<Text>{Text(c.told) + "\r\n没有导出任何内容。"});
        EXPECT_FALSE(asked);
        EXPECT_FALSE(exists("all.csv"));
        set_save_path_responder({});

        destroy_window(WindowId::main);
        for (int i = 0; i < 100 && is_window_loaded(WindowId::main); ++i) process_events();
        for (const std::string& name : directory_names()) fs::remove_all(path(name));
    }
}

// An entry file that opens but whose records cannot be read (a failing
// disk): the list says so instead of showing zeros for the entries it could
// not read, or a part of them as if it were all.
TEST_F(UnreadableBooksTest, AnEntryListWhoseRecordsCannotBeReadSaysSo) {
    make_books();
    add_stored_entry(expense_kind(), {45000.7, "车费", 5, "无"});
    start();
    click_toolbar(toolbar_expense_list);
    ASSERT_EQ(list_rows(expense_kind().list).size(), 2u);
    forget_boxes();
    const store::FileIo saved = store::file_io();
    // Only the records' reads fail: an entry file's records begin at byte 404.
    store::file_io().pread = [](int fd, void* bytes, size_t count, off_t at) -> ssize_t {
        if (at >= 404) return errno = EIO, -1;
        return ::pread(fd, bytes, count, at);
    };
    click_toolbar(toolbar_expense_list);
    store::file_io() = saved;
    EXPECT_EQ(box_texts(), std::vector<Text>{"无法读取支出记录 zcgl.edb：读记录失败"});
    EXPECT_TRUE(list_rows(expense_kind().list).empty());
}

// A disk that fails the read of a part of the entries (here the first of
// the reads the whole-ledger export makes): the export writes nothing
// rather than the rest with empty entries in the failed part's place.
TEST_F(UnreadableBooksTest, AnExportWhosePartCannotBeReadWritesNothing) {
    make_books();
    ASSERT_TRUE(open_record_file(path(expense_file)));
    for (int i = 0; i < 1000; ++i) {  // more than one read's worth
        ASSERT_TRUE(add_blank_record());
        write_entry_fields(expense_kind(), {45001.0 + i, "午饭", 12, "无"});
    }
    close_record_file();
    start();
    bool asked = false;
    set_save_path_responder([&](const QString&, const QString&) -> std::optional<std::string> {
        asked = true;
        return directory_ + "/all.csv";
    });
    forget_boxes();
    const store::FileIo saved = store::file_io();
    store::file_io().pread = [](int fd, void* bytes, size_t count, off_t at) -> ssize_t {
        if (count > 100000) return errno = EIO, -1;  // only a read of many records
        return ::pread(fd, bytes, count, at);
    };
    export_whole_ledger();
    store::file_io() = saved;
    set_save_path_responder({});
    EXPECT_EQ(box_texts(), std::vector<Text>{"无法读取支出记录 zcgl.edb：读指定字段失败\r\n没有导出任何内容。"});
    EXPECT_FALSE(asked);
    EXPECT_FALSE(exists("all.csv"));
}

// Books on a medium that may only be read (a write-protected stick, a
// read-only mount): the balance and the lists show what is stored, and a
// recording is refused with the reason, changing nothing.
class ReadOnlyBooksTest : public UnreadableBooksTest {
protected:
    void SetUp() override {
        UnreadableBooksTest::SetUp();
        if (mount("tmpfs", directory_.c_str(), "tmpfs", 0, "size=4m") != 0)
            GTEST_SKIP() << "a file system cannot be mounted here (" << errno << "): needs the superuser";
        mounted_ = true;
    }
    void TearDown() override {
        UnreadableBooksTest::TearDown();
        if (mounted_) umount2(directory_.c_str(), MNT_DETACH);
        std::error_code ignored;
        fs::remove_all(directory_, ignored);
    }
    bool mounted_ = false;
};

TEST_F(ReadOnlyBooksTest, ABookThatMayOnlyBeReadIsShownAndNotChanged) {
    make_books();
    const std::string expenses = file_bytes(expense_file), balance = file_bytes(balance_file);
    ASSERT_EQ(mount(nullptr, directory_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << errno;
    start();
    EXPECT_TRUE(box_texts().empty());
    EXPECT_EQ(text_of("标签余额"), "余额：88");
    click_toolbar(toolbar_expense_list);
    ASSERT_EQ(list_rows(expense_kind().list).size(), 1u);
    EXPECT_EQ(list_rows(expense_kind().list)[0][1], "午饭");
    EXPECT_TRUE(box_texts().empty());

    record(expense_kind(), "车费", "5");
    EXPECT_EQ(box_texts(), std::vector<Text>{"未能新增支出：数据文件夹不能写入：" + directory_});
    EXPECT_EQ(file_bytes(expense_file), expenses);
    EXPECT_EQ(file_bytes(balance_file), balance);
    EXPECT_EQ(text_of("标签余额"), "余额：88");
}

}  // namespace
}  // namespace morvane::testing
