// The files of one witnessed change share one journal: written and synced
// once, and found by each file under its own journal name (hard links).
// Each file puts back or keeps its own part as a journal of its own would,
// in whichever order the files are next opened; a name that another file
// still holds is only removed, so the journal stops counting only once the
// last file is done with it. Where names cannot be linked, each file gets a
// journal of its own.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "store/file_io.h"
#include "store_test_support.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

class SharedJournal : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));  // the witness's file
        ASSERT_TRUE(open_record_file("zcgl.edb"));
        ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text("甲")}}));  // id 1
        close_record_file();
        for (const char* name : {"a.edb", "b.edb"}) {
            ASSERT_TRUE(create_record_file(name, balance_layout()));
            ASSERT_TRUE(open_record_file(name));
            ASSERT_TRUE(append_record({{"余额", TypedValue::of_integer(100)}}));
            close_record_file();
        }
        old_a_ = file_bytes(path("a.edb"));
        old_b_ = file_bytes(path("b.edb"));
    }
    void TearDown() override {
        store::file_io() = saved_io_;
        StoreTest::TearDown();
    }

    // Holds a.edb and b.edb, saves both for one change witnessed by record
    // `witness_id` of zcgl.edb, and writes a new balance into each.
    bool change_both(int32_t witness_id) {
        const ChangeWitness witness{ChangeWitness::Kind::record_present, path("zcgl.edb"), witness_id, {}};
        const ChangeWitness witnesses[] = {witness};
        for (const char* alias : {"a", "b"}) {
            if (!open_record_file(std::string(alias) + ".edb", alias) || !begin_file_change()) return false;
        }
        const ChangeSave saves[] = {{"a", -1, 0, witnesses}, {"b", -1, 0, witnesses}};
        if (!save_files_for_change(saves)) return false;
        for (const char* alias : {"a", "b"}) {
            select_record_file(alias);
            go_to_first_record();
            if (!write_field("余额", TypedValue::of_integer(88))) return false;
        }
        return true;
    }

    Text balance_of(const char* name) {
        EXPECT_TRUE(open_record_file(name)) << name << ": " << store_error_code();
        go_to_first_record();
        const Text value = format_value(read_field("余额"));
        close_record_file();
        return value;
    }

    static ino_t inode_of(const std::string& name) {
        struct stat status {};
        return ::stat(name.c_str(), &status) == 0 ? status.st_ino : 0;
    }

    std::string old_a_, old_b_;
    store::FileIo saved_io_ = store::file_io();
};

TEST_F(SharedJournal, TheFilesOfAWitnessedChangeFindOneJournalUnderTheirOwnNames) {
    ASSERT_TRUE(change_both(1)) << store_error_code();
    const ino_t journal = inode_of(path("a.edb-journal"));
    ASSERT_NE(journal, 0u);
    EXPECT_EQ(inode_of(path("b.edb-journal")), journal);
    EXPECT_EQ(file_bytes(path("a.edb-journal")).substr(0, 8), std::string("MVRJ\2\0\0\0", 8));
    for (const char* alias : {"a", "b"}) {
        select_record_file(alias);
        EXPECT_TRUE(end_file_change(true));
        close_record_file(alias);
    }
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
    EXPECT_FALSE(std::filesystem::exists(path("b.edb-journal")));
    EXPECT_EQ(balance_of("a.edb"), "88");
    EXPECT_EQ(balance_of("b.edb"), "88");
}

// A child makes the change and dies before its end. Each file, opened on
// its own in either order, keeps the new balance exactly when the witness
// holds and else gets its old bytes back; the first file opened must leave
// the journal whole for the other.
TEST_F(SharedJournal, ALeftChangeIsSettledByEachFileInEitherOrder) {
    struct Case {
        bool witness_there;
        const char* first;
        const char* second;
    };
    for (const Case c : {Case{false, "a.edb", "b.edb"}, Case{false, "b.edb", "a.edb"}, Case{true, "a.edb", "b.edb"},
                         Case{true, "b.edb", "a.edb"}}) {
        SCOPED_TRACE(std::string(c.witness_there ? "witness there, " : "witness missing, ") + c.first + " first");
        put_file_bytes(path("a.edb"), old_a_);
        put_file_bytes(path("b.edb"), old_b_);
        const pid_t child = fork();
        if (child == 0) {
            store::record_store().files.clear();
            _exit(change_both(c.witness_there ? 1 : 2) ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_EQ(WEXITSTATUS(status), 0);
        ASSERT_EQ(inode_of(path("a.edb-journal")), inode_of(path("b.edb-journal")));

        const Text expected = c.witness_there ? "88" : "100";
        EXPECT_EQ(balance_of(c.first), expected);
        EXPECT_FALSE(std::filesystem::exists(path(std::string(c.first) + "-journal")));
        EXPECT_EQ(file_bytes(path(std::string(c.second) + "-journal")).substr(0, 4), "MVRJ")
            << "the journal stopped counting for the other file";
        EXPECT_EQ(balance_of(c.second), expected);
        EXPECT_FALSE(std::filesystem::exists(path(std::string(c.second) + "-journal")));
        if (!c.witness_there) {
            EXPECT_EQ(file_bytes(path("a.edb")), old_a_);
            EXPECT_EQ(file_bytes(path("b.edb")), old_b_);
        }
    }
}

// A change given up puts both files back, one after the other, from the one
// journal; only the last name's removal makes it stop counting.
TEST_F(SharedJournal, AChangeNotKeptPutsBackEveryFile) {
    static std::vector<std::string> removed;
    removed.clear();
    store::file_io().unlink = [](const char* name) {
        if (std::string(name).ends_with("-journal")) removed.push_back(file_bytes(name).substr(0, 4));
        return ::unlink(name);
    };
    ASSERT_TRUE(change_both(2)) << store_error_code();
    for (const char* alias : {"a", "b"}) {
        select_record_file(alias);
        EXPECT_TRUE(end_file_change(false));
        close_record_file(alias);
    }
    store::file_io() = saved_io_;
    EXPECT_EQ(file_bytes(path("a.edb")), old_a_);
    EXPECT_EQ(file_bytes(path("b.edb")), old_b_);
    EXPECT_EQ(removed, (std::vector<std::string>{"MVRJ", std::string(4, '\0')}));
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
    EXPECT_FALSE(std::filesystem::exists(path("b.edb-journal")));
}

TEST_F(SharedJournal, WhereNamesCannotBeLinkedEachFileGetsAJournalOfItsOwn) {
    store::file_io().link = [](const char*, const char*) {
        errno = EPERM;
        return -1;
    };
    ASSERT_TRUE(change_both(1)) << store_error_code();
    EXPECT_NE(inode_of(path("a.edb-journal")), inode_of(path("b.edb-journal")));
    for (const char* name : {"a.edb-journal", "b.edb-journal"})
        EXPECT_EQ(file_bytes(path(name)).substr(0, 8), std::string("MVRJ\1\0\0\0", 8)) << name;
    for (const char* alias : {"a", "b"}) {
        select_record_file(alias);
        EXPECT_TRUE(end_file_change(false));
        close_record_file(alias);
    }
    EXPECT_EQ(file_bytes(path("a.edb")), old_a_);
    EXPECT_EQ(file_bytes(path("b.edb")), old_b_);
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
}

// Any other failure to link leaves no journal and saves nothing.
TEST_F(SharedJournal, AFailedLinkLeavesNoJournal) {
    store::file_io().link = [](const char*, const char*) {
        errno = EIO;
        return -1;
    };
    EXPECT_FALSE(change_both(1));
    EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
    EXPECT_FALSE(std::filesystem::exists(path("b.edb-journal")));
    for (const char* alias : {"a", "b"}) {
        select_record_file(alias);
        EXPECT_TRUE(end_file_change(true));
        close_record_file(alias);
    }
    EXPECT_EQ(file_bytes(path("a.edb")), old_a_);
}

}  // namespace
}  // namespace morvane::testing
