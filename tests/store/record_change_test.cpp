// The changes that are whole or absent: they leave the same bytes as the
// in-place operations they stand for, a failure part-way puts the file back,
// and a change that a process left unfinished is put right (or kept, when its
// witness shows its other half made) by the next writable open.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "store/file_io.h"
#include "store_test_support.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

class RecordChange : public StoreTest {
protected:
    void TearDown() override {
        store::file_io() = saved_io_;
        StoreTest::TearDown();
    }

    // Two expenses, 甲 and 乙, the first marked deleted when asked.
    void two_expenses(const char* name, bool mark_first) {
        ASSERT_TRUE(create_record_file(name, expense_layout()));
        ASSERT_TRUE(open_record_file(name));
        for (const char* way : {"甲", "乙"}) {
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(way)));
            ASSERT_TRUE(write_field("支出金额", TypedValue::of_integer(12)));
        }
        if (mark_first) {
            go_to_first_record();
            ASSERT_TRUE(delete_record());
        }
        close_record_file();
    }

    std::vector<Text> ways(const char* name) {
        std::vector<Text> found;
        EXPECT_TRUE(open_record_file(name));
        const int32_t count = record_count();
        go_to_first_record();
        for (int32_t i = 0; i < count; ++i, skip_records(1)) found.push_back(format_value(read_field("支出方式")));
        close_record_file();
        return found;
    }

    store::FileIo saved_io_ = store::file_io();
};

TEST_F(RecordChange, AppendAndRemoveLeaveTheBytesOfTheInPlaceOperations) {
    two_expenses("a.edb", false);
    std::string expected_bytes = file_bytes(path("a.edb"));
    ASSERT_TRUE(create_record_file("b.edb", expense_layout()));
    ASSERT_TRUE(open_record_file("b.edb"));
    for (const char* way : {"甲", "乙"})
        ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text(way)}, {"支出金额", TypedValue::of_integer(12)}}));
    EXPECT_EQ(record_cursor(), 1);
    close_record_file();
    std::string b = file_bytes(path("b.edb"));
    // Bytes 8..15 hold each file's moment of creation.
    EXPECT_EQ(b.substr(16), expected_bytes.substr(16));

    ASSERT_TRUE(open_record_file("a.edb"));
    ASSERT_TRUE(delete_record());
    ASSERT_TRUE(purge_deleted_records());
    close_record_file();
    ASSERT_TRUE(open_record_file("b.edb"));
    ASSERT_TRUE(remove_record());
    EXPECT_EQ(record_cursor(), 0);
    close_record_file();
    EXPECT_EQ(file_bytes(path("b.edb")).substr(16), file_bytes(path("a.edb")).substr(16));
    EXPECT_FALSE(std::filesystem::exists(path("b.edb-journal")));
}

TEST_F(RecordChange, AppendRefusesAWrongValueOrAnIdThatIsNotNextWritingNothing) {
    two_expenses("a.edb", false);
    const std::string before = file_bytes(path("a.edb"));
    ASSERT_TRUE(open_record_file("a.edb"));
    EXPECT_FALSE(append_record({{"支出方式", TypedValue::of_integer(1)}}));
    EXPECT_EQ(store_error_code(), -72);
    EXPECT_FALSE(append_record({{"没有", TypedValue::of_integer(1)}}));
    EXPECT_EQ(store_error_code(), -61);
    EXPECT_FALSE(append_record({{"支出金额", TypedValue::of_integer(1)}}, 7));
    EXPECT_EQ(store_error_code(), -63);
    EXPECT_TRUE(append_record({{"支出金额", TypedValue::of_integer(1)}}, 3));
    close_record_file();
    EXPECT_EQ(file_bytes(path("a.edb")).substr(0, before.size()).substr(24), before.substr(24));
}

// Each write of the rewrite or the purge made to fail in turn: the file is
// as before, and no journal is left.
TEST_F(RecordChange, AFailedWritePartWayPutsTheFileBack) {
    static int writes_left;
    for (int fail_at = 0; fail_at < 6; ++fail_at) {
        SCOPED_TRACE("write " + std::to_string(fail_at) + " fails");
        two_expenses("a.edb", true);
        const std::string before = file_bytes(path("a.edb"));
        ASSERT_TRUE(open_record_file("a.edb"));
        writes_left = fail_at;
        store::file_io().pwrite = [](int fd, const void* b, size_t n, off_t at) -> ssize_t {
            if (writes_left-- == 0) {
                errno = EIO;
                return -1;
            }
            return ::pwrite(fd, b, n, at);
        };
        skip_records(1);
        const bool rewritten = rewrite_record({{"支出方式", TypedValue::of_text("丙")}, {"支出金额", TypedValue::of_integer(5)}});
        const bool purged = rewritten && purge_deleted_records();
        store::file_io() = saved_io_;
        close_record_file();
        const std::string after = file_bytes(path("a.edb"));
        if (!rewritten) {
            EXPECT_EQ(after, before);
        } else if (!purged) {
            EXPECT_EQ(ways("a.edb"), (std::vector<Text>{"甲", "丙"}));  // the marked one stays until purged
        } else {
            EXPECT_EQ(ways("a.edb"), std::vector<Text>{"丙"});
        }
        EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
    }
}

// Each sync of an append and of a removal made to fail in turn: an
// operation that reports a failure has changed nothing, or the change of the
// books it belongs to would undo the balance under an entry that stays (or
// one that went).
TEST_F(RecordChange, AnAppendOrRemovalWhoseSyncFailsHasChangedNothing) {
    static int syncs_left;
    struct Case {
        const char* operation;
        bool (*make)();
        std::vector<Text> ways_when_made;
    };
    const Case cases[] = {
        {"append",
         [] { return append_record({{"支出方式", TypedValue::of_text("丙")}, {"支出金额", TypedValue::of_integer(5)}}); },
         {"甲", "乙", "丙"}},
        {"removal of the first", [] {
             go_to_first_record();
             return remove_record();
         }, {"乙"}},
    };
    for (const Case& c : cases) {
        syncs_left = -1;
        for (int fail_at = 0; syncs_left < 0; ++fail_at) {
            SCOPED_TRACE(std::string(c.operation) + ", sync " + std::to_string(fail_at) + " fails");
            std::filesystem::remove(path("a.edb"));
            two_expenses("a.edb", false);
            ASSERT_TRUE(open_record_file("a.edb"));
            syncs_left = fail_at;
            store::file_io().fdatasync = [](int fd) {
                if (syncs_left-- == 0) {
                    errno = EIO;
                    return -1;
                }
                return ::fdatasync(fd);
            };
            const bool made = c.make();
            store::file_io() = saved_io_;
            close_record_file();
            EXPECT_EQ(ways("a.edb"), made ? c.ways_when_made : (std::vector<Text>{"甲", "乙"}));
        }
    }
}

TEST_F(RecordChange, AFileChangeNotKeptIsPutBack) {
    two_expenses("a.edb", false);
    const std::string before = file_bytes(path("a.edb"));
    ASSERT_TRUE(open_record_file("a.edb", "changed"));
    ASSERT_TRUE(create_record_file("other.edb", balance_layout()));
    ASSERT_TRUE(open_record_file("other.edb"));
    ASSERT_TRUE(select_record_file("changed"));
    ASSERT_TRUE(begin_file_change());
    ASSERT_TRUE(save_file_for_change());
    ASSERT_TRUE(add_blank_record());
    ASSERT_TRUE(delete_record());
    ASSERT_TRUE(purge_deleted_records());
    ASSERT_TRUE(end_file_change(false));
    EXPECT_EQ(file_bytes(path("a.edb")), before);
    EXPECT_FALSE(select_record_file("nothing"));
    EXPECT_EQ(store_error_code(), -67);
    close_record_file("changed");
    close_record_file("other");
}

// A child saves the balance with a witness, writes the new balance and ends
// without finishing, as a kill would leave it. The next writable open keeps
// the new balance exactly when the witnessed record is in the entry file.
TEST_F(RecordChange, ALeftChangeIsKeptExactlyWhenItsWitnessHolds) {
    for (bool witness_there : {false, true}) {
        SCOPED_TRACE(witness_there ? "witness there" : "witness missing");
        two_expenses("zcgl.edb", false);  // ids 1 and 2
        ASSERT_TRUE(create_record_file("ye.edb", balance_layout()));
        ASSERT_TRUE(open_record_file("ye.edb"));
        ASSERT_TRUE(append_record({{"余额", TypedValue::of_integer(100)}}));
        close_record_file();
        const std::string old_balance = file_bytes(path("ye.edb"));
        const pid_t child = fork();
        if (child == 0) {
            store::record_store().files.clear();
            open_record_file("ye.edb");
            begin_file_change();
            const ChangeWitness witness{ChangeWitness::Kind::record_present, path("zcgl.edb"), witness_there ? 2 : 3, {}};
            save_file_for_change({&witness, 1});
            go_to_first_record();
            write_field("余额", TypedValue::of_integer(88));
            _exit(0);
        }
        waitpid(child, nullptr, 0);
        ASSERT_TRUE(std::filesystem::exists(path("ye.edb-journal")));
        ASSERT_TRUE(open_record_file("ye.edb"));
        go_to_first_record();
        EXPECT_EQ(format_value(read_field("余额")), witness_there ? "88" : "100");
        close_record_file();
        if (!witness_there) {
            EXPECT_EQ(file_bytes(path("ye.edb")), old_balance);
        }
        EXPECT_FALSE(std::filesystem::exists(path("ye.edb-journal")));
    }
}

// A change of a file's last records saves only those and the counters: the
// journal a child leaves is bounded by what the change touches, not by the
// file, and the next writable open puts back exactly the old bytes, or keeps
// the new ones when the witness holds.
TEST_F(RecordChange, AChangeOfTheLastRecordsSavesOnlyThem) {
    struct Case {
        const char* what;
        int32_t first_record;
        bool remove_third;
        bool witness_there;
        std::vector<Text> kept_ways;
    };
    const Case cases[] = {
        {"append, witness missing", 4, false, false, {}},
        {"append, witness there", 4, false, true, {"甲", "乙", "丙", "丁", "戊"}},
        {"remove the third and append, witness missing", 2, true, false, {}},
        {"remove the third and append, witness there", 2, true, true, {"甲", "乙", "丁", "戊"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        two_expenses("zcgl.edb", false);  // the witness's file: ids 1 and 2
        ASSERT_TRUE(create_record_file("a.edb", expense_layout()));
        ASSERT_TRUE(open_record_file("a.edb"));
        for (const char* way : {"甲", "乙", "丙", "丁"}) ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text(way)}}));
        close_record_file();
        const std::string before = file_bytes(path("a.edb"));
        const pid_t child = fork();
        if (child == 0) {
            store::record_store().files.clear();
            open_record_file("a.edb");
            begin_file_change();
            const ChangeWitness witness{ChangeWitness::Kind::record_present, path("zcgl.edb"), c.witness_there ? 2 : 3, {}};
            if (!save_records_for_change(c.first_record, {&witness, 1})) _exit(2);
            if (c.remove_third) {
                go_to_first_record();
                skip_records(2);
                if (!remove_record()) _exit(3);
            }
            if (!append_record({{"支出方式", TypedValue::of_text("戊")}})) _exit(4);
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << WEXITSTATUS(status);
        const std::string journal = file_bytes(path("a.edb-journal"));
        ASSERT_FALSE(journal.empty());
        const size_t untouched = 404 + size_t(c.first_record) * 166;
        EXPECT_LT(journal.size(), before.size() - untouched + 200) << "the journal holds records the change left alone";
        if (c.witness_there) {
            EXPECT_EQ(ways("a.edb"), c.kept_ways);
        } else {
            ASSERT_TRUE(open_record_file("a.edb"));
            close_record_file();
            EXPECT_EQ(file_bytes(path("a.edb")), before);
        }
        EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
        std::filesystem::remove(path("a.edb"));
        std::filesystem::remove(path("zcgl.edb"));
    }
}

// A purge inside a change that saved the records from one on (a bin giving
// up its newest records) reads nothing before that record, and leaves the
// bytes that the same removal outside a change leaves.
TEST_F(RecordChange, APurgeInAChangeOfTheLastRecordsReadsOnlyThem) {
    struct Case {
        const char* what;
        int32_t first_saved;
        std::vector<int32_t> marked;
        int32_t removed;  // the record remove_record drops, or -1 for a purge of the marked ones
        std::vector<Text> kept_ways;
    };
    const Case cases[] = {
        {"the last record removed", 5, {}, 5, {"甲", "乙", "丙", "丁", "戊"}},
        {"marked records purged", 2, {3, 5}, -1, {"甲", "乙", "丙", "戊"}},
        {"one removed with a marked one after it", 2, {4}, 2, {"甲", "乙", "丁", "己"}},
        {"nothing to drop", 3, {}, -1, {"甲", "乙", "丙", "丁", "戊", "己"}},
    };
    static int64_t lowest_record_read;
    const int64_t data_start = 404;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One file and its copy: two files made one after the other could
        // differ in the moment of making their headers keep.
        ASSERT_TRUE(create_record_file("in_change.edb", expense_layout()));
        ASSERT_TRUE(open_record_file("in_change.edb"));
        for (const char* way : {"甲", "乙", "丙", "丁", "戊", "己"})
            ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text(way)}}));
        for (int32_t record : c.marked) {
            go_to_first_record();
            skip_records(record);
            ASSERT_TRUE(delete_record());
        }
        close_record_file();
        std::filesystem::copy_file(path("in_change.edb"), path("alone.edb"));
        auto drop = [&c] {
            go_to_first_record();
            if (c.removed < 0) return purge_deleted_records();
            skip_records(c.removed);
            return remove_record();
        };
        ASSERT_TRUE(open_record_file("alone.edb"));
        ASSERT_TRUE(drop());
        close_record_file();

        ASSERT_TRUE(open_record_file("in_change.edb"));
        ASSERT_TRUE(begin_file_change());
        ASSERT_TRUE(save_records_for_change(c.first_saved));
        lowest_record_read = INT64_MAX;
        store::file_io().pread = [](int fd, void* bytes, size_t count, off_t at) {
            if (at >= data_start) lowest_record_read = std::min<int64_t>(lowest_record_read, at);
            return ::pread(fd, bytes, count, at);
        };
        ASSERT_TRUE(drop());
        store::file_io() = saved_io_;
        ASSERT_TRUE(end_file_change(true));
        close_record_file();

        EXPECT_GE(lowest_record_read, data_start + c.first_saved * 166) << "a record before the saved ones was read";
        EXPECT_EQ(ways("in_change.edb"), c.kept_ways);
        EXPECT_EQ(file_bytes(path("in_change.edb")), file_bytes(path("alone.edb")));
        std::filesystem::remove(path("in_change.edb"));
        std::filesystem::remove(path("alone.edb"));
    }
}

// A kept change whose journal names witnesses only removes the journal, and
// a power cut can undo that removal until the folder is next synced: the
// journal brought back must keep the file as it is, even once the file has
// since been cut below the records the journal saved.
TEST_F(RecordChange, AWitnessedJournalThatComesBackKeepsTheFileAsItIs) {
    static std::string removed_journal;
    for (bool cut_since : {false, true}) {
        SCOPED_TRACE(cut_since ? "the file cut since" : "the file as the change left it");
        two_expenses("zcgl.edb", false);  // the witness's file: ids 1 and 2
        ASSERT_TRUE(create_record_file("a.edb", expense_layout()));
        ASSERT_TRUE(open_record_file("a.edb"));
        for (const char* way : {"甲", "乙", "丙", "丁"}) ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text(way)}}));
        removed_journal.clear();
        store::file_io().unlink = [](const char* name) {
            if (std::string(name).ends_with("a.edb-journal")) removed_journal = file_bytes(name);
            return ::unlink(name);
        };
        ASSERT_TRUE(begin_file_change());
        const ChangeWitness witness{ChangeWitness::Kind::record_present, path("zcgl.edb"), 2, {}};
        ASSERT_TRUE(save_records_for_change(2, {&witness, 1}));
        ASSERT_TRUE(append_record({{"支出方式", TypedValue::of_text("戊")}}));
        ASSERT_TRUE(end_file_change(true));
        store::file_io() = saved_io_;
        ASSERT_TRUE(removed_journal.starts_with("MVRJ")) << "the journal was made to stop counting first";
        if (cut_since) {
            for (int i = 0; i < 4; ++i) {
                go_to_first_record();
                skip_records(record_count() - 1);
                ASSERT_TRUE(remove_record());
            }
        }
        close_record_file();
        const std::string now = file_bytes(path("a.edb"));
        put_file_bytes(path("a.edb-journal"), removed_journal);

        ASSERT_TRUE(open_record_file("a.edb")) << store_error_code();
        close_record_file();
        EXPECT_EQ(file_bytes(path("a.edb")), now);
        EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
        std::filesystem::remove(path("a.edb"));
        std::filesystem::remove(path("zcgl.edb"));
    }
}

}  // namespace
}  // namespace morvane::testing
