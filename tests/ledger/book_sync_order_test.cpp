// What reaches the disk first. A change of the books counts by its entry
// step; the balance and the bin changed before it must be on the disk
// before the entry file is written at all, or a power cut after the step
// could keep it and lose the balance or bin change that its journal no
// longer guards. Every journal's name must last a crash (its folder synced)
// before its file changes. A journal that names witnesses is only removed at
// the end, so a power cut can bring it back until the folder is next synced:
// it goes only once the step it witnesses is on the disk, and every change
// that could take a witness away (an edit, a deletion) syncs the folder
// before it writes an entry file. A kill cannot show any of this (the page
// cache outlives a killed process), so the writes, syncs and removals are
// watched through the store's seam.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "book_test_support.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_identity.h"
#include "store/file_io.h"
#include "store/record_store.h"

namespace morvane::testing {
namespace {

std::string path_of(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t length = ::readlink(link, target, sizeof target - 1);
    return length > 0 ? std::string(target, size_t(length)) : std::string();
}

bool ends_with(const std::string& text, const std::string& end) { return text.ends_with("/" + end); }
bool is_entry_file(const std::string& path) { return ends_with(path, "zcgl.edb") || ends_with(path, "zrgl.edb"); }
bool is_held_file(const std::string& path) { return ends_with(path, "ye.edb") || path.ends_with(".del.edb"); }
bool is_journal(const std::string& path) { return path.ends_with("-journal"); }

// Notes the files written since their last sync, the journals synced whose
// names no folder sync has made lasting yet, and the first thing of the
// change done out of order.
struct SyncWatch {
    static inline std::map<std::string, bool> unsynced;
    static inline std::set<std::string> journals_unnamed;  // synced, folder not yet
    static inline std::string last_synced;
    static inline bool folder_synced = false;
    static inline bool breaks_witnesses = false;
    static inline std::string problem;
    static inline store::FileIo saved{};

    static void note(const std::string& what) {
        if (problem.empty()) problem = what;
    }

    static void install(bool change_breaks_witnesses) {
        unsynced.clear();
        journals_unnamed.clear();
        last_synced.clear();
        folder_synced = false;
        breaks_witnesses = change_breaks_witnesses;
        problem.clear();
        saved = store::file_io();
        store::file_io().pwrite = [](int fd, const void* bytes, size_t count, off_t at) {
            const std::string path = path_of(fd);
            if (is_entry_file(path)) {
                for (const auto& [other, pending] : unsynced)
                    if (pending && is_held_file(other)) note("wrote " + path + " while " + other + " was not synced");
                if (breaks_witnesses && !folder_synced) note("wrote " + path + " before the folder was synced");
            }
            if (!journals_unnamed.empty())
                note("wrote " + path + " before the folder held " + *journals_unnamed.begin());
            unsynced[path] = true;
            return saved.pwrite(fd, bytes, count, at);
        };
        store::file_io().fdatasync = [](int fd) {
            const std::string path = path_of(fd);
            unsynced[path] = false;
            if (is_journal(path)) journals_unnamed.insert(path);
            last_synced = path;
            return saved.fdatasync(fd);
        };
        store::file_io().fsync = [](int fd) {
            journals_unnamed.clear();
            folder_synced = true;
            last_synced.clear();
            return saved.fsync(fd);
        };
        store::file_io().unlink = [](const char* name) {
            const std::string path = name;
            journals_unnamed.erase(path);
            // Removed without first being made to stop counting (which syncs
            // the journal itself just before): a power cut may bring it back.
            if (is_journal(path) && last_synced != path)
                for (const auto& [other, pending] : unsynced)
                    if (pending && is_entry_file(other)) note("removed " + path + " before " + other + " was synced");
            last_synced.clear();
            return saved.unlink(name);
        };
    }
    static void remove() { store::file_io() = saved; }
};

// The deletion of the last expense with ye.edb gone: no journal of its own
// to sync the folder with.
bool delete_last_without_balance_file() {
    std::filesystem::remove(data_file_path(balance_file));
    const EntryKind& kind = expense_kind();
    const auto last = [] {
        go_to_first_record();
        const int32_t count = record_count();
        return count > 0 && (count == 1 || skip_records(count - 1));
    };
    return change_books(kind, removing_entry(kind, last)).outcome == BookChange::Outcome::balance_lost;
}

TEST_F(BookTest, TheBalanceAndTheBinAreOnTheDiskBeforeTheEntryStepIsWritten) {
    reset_books_with_entries(4);
    struct Case {
        const char* change;
        bool (*make)(int32_t);
        int32_t number;
        bool breaks_witnesses;  // takes away or rewrites a record a journal may witness
    };
    const Case cases[] = {
        {"recording", [](int32_t n) { return record_numbered_entry(n); }, 5, false},
        {"edit", edit_numbered_entry, 2, true},
        {"edit again", edit_numbered_entry, 2, true},
        {"deletion into the bin", delete_numbered_entry_to_bin, 3, true},
        {"restore", restore_numbered_entry, 3, false},
        {"deletion", delete_numbered_entry, 1, true},
        {"deletion of the last without ye.edb", [](int32_t) { return delete_last_without_balance_file(); }, 0, true},
    };
    for (const Case& c : cases) {
        SyncWatch::install(c.breaks_witnesses);
        const bool made = c.make(c.number);
        SyncWatch::remove();
        ASSERT_TRUE(made) << c.change << ": " << store_error_code();
        EXPECT_EQ(SyncWatch::problem, "") << c.change;
    }
}

// Every journal of a change removed at its end comes back, as a power cut
// right after the change can bring back removals the folder had not made
// lasting yet: the journals only removed still see their witnesses hold and
// keep every file as the change left it; those made to stop counting first
// are only removed.
TEST_F(BookTest, JournalsAPowerCutBringsBackChangeNothing) {
    reset_books_with_entries(4);
    static std::map<std::string, std::string> removed;
    struct Case {
        const char* change;
        bool (*make)(int32_t);
        int32_t number;
    };
    const Case cases[] = {
        {"recording", [](int32_t n) { return record_numbered_entry(n); }, 5},
        {"edit", edit_numbered_entry, 2},
        {"deletion into the bin", delete_numbered_entry_to_bin, 3},
        {"restore", restore_numbered_entry, 3},
        {"deletion", delete_numbered_entry, 1},
    };
    const std::string files[] = {data_file_path(expense_kind().record_file), data_file_path(income_kind().record_file),
                                 data_file_path(balance_file), data_file_path(expense_kind().bin_file)};
    for (const Case& c : cases) {
        removed.clear();
        const store::FileIo saved = store::file_io();
        store::file_io().unlink = [](const char* name) {
            if (std::string(name).ends_with("-journal")) removed[name] = bytes_of(name);
            return ::unlink(name);
        };
        const bool made = c.make(c.number);
        store::file_io() = saved;
        ASSERT_TRUE(made) << c.change << ": " << store_error_code();
        ASSERT_FALSE(removed.empty()) << c.change;
        std::map<std::string, std::string> left;
        for (const std::string& file : files) left[file] = bytes_of(file);
        for (const auto& [journal, bytes] : removed) {
            std::ofstream out(journal, std::ios::binary);
            out << bytes;
        }
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << c.change << ": " << books.problem;
        EXPECT_EQ(books.balance, books.income_minus_expenses) << c.change;
        for (const std::string& file : files) EXPECT_TRUE(bytes_of(file) == left[file]) << c.change << ": " << file;
        for (const auto& [journal, bytes] : removed) EXPECT_FALSE(std::filesystem::exists(journal)) << c.change;
    }
}

}  // namespace
}  // namespace morvane::testing
