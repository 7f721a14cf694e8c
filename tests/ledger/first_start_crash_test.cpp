// The first start killed at random moments: a child process runs the start's
// file work (the backup, the removal of what killed writes left, then the
// making of the data files) and is sent SIGKILL at a random instant. The next
// start, run in full, must then succeed and leave exactly the files a start
// that was never killed makes: nothing half-made may be taken for a made
// file, and no temporary file the kill left stays.
//
// MORVANE_CRASH_KILLS sets the kills per case, as for the other crash tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "book_test_support.h"
#include "ledger/data_backup.h"
#include "ledger/data_files.h"
#include "ledger/first_run_setup.h"
#include "store/record_store.h"
#include "values/date_time.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

int kills_per_case() {
    const char* text = std::getenv("MORVANE_CRASH_KILLS");
    return text ? std::max(1, std::atoi(text)) : 100;
}

const std::array<std::string_view, 7> seven_files = {expense_file,    income_file,     balance_file,   preset_files[0],
                                                     preset_files[1], preset_files[2], preset_files[3]};

// A start's work on the files; without a QApplication the first-run
// question is answered with OK.
void start_on_the_files() {
    back_up_data_files(make_date_time(2026, 12, 21));
    remove_left_temporary_data_files();
    ASSERT_EQ(first_run_setup(), FirstRunOutcome::ready);
}

// The bytes that say nothing about the books: a record file's creation moment.
std::string without_creation_moment(std::string bytes) {
    if (bytes.size() >= 16 && bytes.compare(0, 4, "WEDB") == 0) bytes.replace(8, 8, 8, '\0');
    return bytes;
}

// A file a killed write left behind under its temporary name: "<data
// file>.new-" and six characters, or the probe of the folder's
// writability.
bool is_left_temporary(const std::string& name) {
    if (name.size() == 26 && name.compare(0, 20, ".morvane-write-test-") == 0) return true;
    for (std::string_view file : seven_files)
        if (name.size() == file.size() + 11 && name.compare(0, file.size() + 5, std::string(file) + ".new-") == 0)
            return true;
    return false;
}

class FirstStartCrash : public BookTest {
protected:
    void SetUp() override {
        BookTest::SetUp();
        empty_folder();
        start_on_the_files();
        for (size_t i = 0; i < seven_files.size(); ++i)
            fresh_[i] = without_creation_moment(bytes_of(data_file_path(seven_files[i])));
        for (std::string_view name : {expense_file, income_file, balance_file}) {
            std::string output;
            EXPECT_TRUE(edb_check_passes(data_file_path(name), output)) << name << ": " << output;
        }
        empty_folder();
    }

    void TearDown() override {
        if (!HasFailure())
            std::cout << "kills " << kills_per_case() << ", mid-start " << mid_start_ << ", temporaries left "
                      << temporaries_left_ << " (all gone at the next start), refused or misread 0" << std::endl;
        BookTest::TearDown();
    }

    void empty_folder() {
        for (const auto& item : fs::directory_iterator(directory_)) fs::remove_all(item.path());
    }

    std::chrono::microseconds random_delay(std::chrono::microseconds span) {
        std::uniform_int_distribution<int64_t> pick(0, span.count());
        return std::chrono::microseconds(pick(random_));
    }

    // What the kill left under temporary names.
    void count_left_temporaries() {
        for (const auto& item : fs::directory_iterator(directory_))
            temporaries_left_ += is_left_temporary(item.path().filename().string());
    }

    // The seven files as the unkilled start made them (which pass
    // `morvane-edb check`), the record files opening; nothing else but the
    // day's backup.
    void expect_fresh_files(int kill) {
        for (size_t i = 0; i < seven_files.size(); ++i) {
            const std::string path = data_file_path(seven_files[i]);
            ASSERT_EQ(without_creation_moment(bytes_of(path)), fresh_[i]) << seven_files[i] << ", kill " << kill;
        }
        for (std::string_view name : {expense_file, income_file, balance_file}) {
            ASSERT_TRUE(open_record_file(data_file_path(name))) << name << ": " << store_error_code();
            close_record_file();
        }
        for (const auto& item : fs::directory_iterator(directory_)) {
            const std::string name = item.path().filename().string();
            ASSERT_TRUE(name == backup_folder ||
                        std::find(seven_files.begin(), seven_files.end(), name) != seven_files.end())
                << name << " left beside the data files, kill " << kill;
        }
    }

    int present_files() const {
        int present = 0;
        for (std::string_view name : seven_files) present += fs::exists(data_file_path(name));
        return present;
    }

    std::array<std::string, 7> fresh_;
    int mid_start_ = 0;
    int temporaries_left_ = 0;
    std::mt19937_64 random_{20261222};
};

TEST_F(FirstStartCrash, TheNextStartFinishesAFirstStartKilledAnywhere) {
    auto body = [](int fd) {
        start_on_the_files();
        report(fd, 1);
    };
    const auto span = first_report_time(body) * 3 / 2;
    for (int kill = 0; kill < kills_per_case(); ++kill) {
        empty_folder();
        kill_after(start_child(body), random_delay(span));
        const int present = present_files();
        if (present > 0 && present < 7) ++mid_start_;
        count_left_temporaries();
        start_on_the_files();
        expect_fresh_files(kill);
        if (HasFatalFailure()) return;
    }
}

// A balance file lost beside stored entries is made anew at the start and
// given the entries' balance: a kill between the two must not leave a
// balance of 0 that the next start takes as the books' own.
TEST_F(FirstStartCrash, ALostBalanceIsRestoredWholeByTheNextStart) {
    auto body = [](int fd) {
        start_on_the_files();
        report(fd, 1);
    };
    auto lose_balance_file = [this] {
        reset_books_with_entries(20);
        fs::remove(data_file_path(balance_file));
    };
    lose_balance_file();
    const auto span = first_report_time(body) * 3 / 2;
    for (int kill = 0; kill < kills_per_case(); ++kill) {
        lose_balance_file();
        kill_after(start_child(body), random_delay(span));
        if (fs::exists(data_file_path(balance_file)) && bytes_of(data_file_path(balance_file)).size() < 196)
            ++mid_start_;
        start_on_the_files();
        const Books books = read_books_after_writable_open();
        ASSERT_TRUE(books.sound) << books.problem << " after kill " << kill;
        ASSERT_EQ(books.entries.size(), 20u);
        ASSERT_EQ(books.balance, books.income_minus_expenses) << "kill " << kill;
    }
}

}  // namespace
}  // namespace morvane::testing
