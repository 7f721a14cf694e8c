// What reaches the disk first. A change of the books counts by its entry
// step; the balance and the bin changed before it must be on the disk
// before the entry file is written at all, or a power cut after the step
// could keep it and lose the balance or bin change that its journal no
// longer guards. A kill cannot show this (the page cache outlives a killed
// process), so the writes and syncs are watched through the store's seam.
#include <unistd.h>

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "book_test_support.h"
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

// Notes the files written since their last sync, and every write to an
// entry file made while the balance or a bin still had writes only in memory.
struct SyncWatch {
    static inline std::map<std::string, bool> unsynced;
    static inline std::string problem;
    static inline store::FileIo saved{};

    static void install() {
        unsynced.clear();
        problem.clear();
        saved = store::file_io();
        store::file_io().pwrite = [](int fd, const void* bytes, size_t count, off_t at) {
            const std::string path = path_of(fd);
            if ((ends_with(path, "zcgl.edb") || ends_with(path, "zrgl.edb")) && problem.empty())
                for (const auto& [other, pending] : unsynced)
                    if (pending && (ends_with(other, "ye.edb") || other.ends_with(".del.edb")))
                        problem = "wrote " + path + " while " + other + " was not synced";
            unsynced[path] = true;
            return saved.pwrite(fd, bytes, count, at);
        };
        store::file_io().fdatasync = [](int fd) {
            unsynced[path_of(fd)] = false;
            return saved.fdatasync(fd);
        };
    }
    static void remove() { store::file_io() = saved; }
};

TEST_F(BookTest, TheBalanceAndTheBinAreOnTheDiskBeforeTheEntryStepIsWritten) {
    reset_books_with_entries(4);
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
    for (const Case& c : cases) {
        SyncWatch::install();
        const bool made = c.make(c.number);
        SyncWatch::remove();
        ASSERT_TRUE(made) << c.change << ": " << store_error_code();
        EXPECT_EQ(SyncWatch::problem, "") << c.change;
    }
}

}  // namespace
}  // namespace morvane::testing
