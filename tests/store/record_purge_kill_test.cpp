// Removals killed at random moments, at the store's level: a child removes
// records one after another, reporting each id removed through a pipe, and
// is sent SIGKILL at a random instant. After each kill a writable open puts
// the file right; then every record removed is gone, every other one is
// there exactly once and whole (one in flight may be either), and the count
// and the length agree. Cases: removals at the end, which move nothing and
// write no journal, and at the front, which move every record behind a
// journal.
//
// MORVANE_CRASH_KILLS sets the kills per case (tools/crash_soak.sh runs
// thousands); the test run's default keeps each case to a few seconds.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <random>
#include <set>
#include <thread>

#include "store_test_support.h"

namespace morvane::testing {
namespace {

int kills_per_case() {
    const char* text = std::getenv("MORVANE_CRASH_KILLS");
    return text ? std::max(1, std::atoi(text)) : 40;
}

constexpr int32_t record_count_at_start = 2000;
constexpr int64_t data_start = 116 + 2 * 72;
constexpr int64_t length = 100;

std::string record_of(int32_t id) {
    std::string record = i32_bytes(id) + i32_bytes(id) + std::string(92, static_cast<char>('a' + id % 26));
    return record;
}

enum class Removal { last_record, last_marked_then_purged, first_record };

struct KillCase {
    const char* name;
    Removal removal;
};

void PrintTo(const KillCase& kill_case, std::ostream* out) { *out << kill_case.name; }

// One removal the case's way; the id it removed, or 0.
int32_t remove_one(Removal removal) {
    go_to_first_record();
    if (removal != Removal::first_record && !skip_records(record_count() - 1)) return 0;
    const int32_t id = current_record_id();
    if (id <= 0) return 0;
    if (removal == Removal::last_marked_then_purged) return delete_record() && purge_deleted_records() ? id : 0;
    return remove_record() ? id : 0;
}

class RemovalKilled : public StoreTest, public ::testing::WithParamInterface<KillCase> {
protected:
    // A journal a killed child left is of the old file: it goes with it.
    void write_fresh_file() {
        std::filesystem::remove(path("k.edb-journal"));
        ASSERT_TRUE(create_record_file("k.edb", {{"n", 3}, {"pad", 10, 92}}));
        std::string bytes = file_bytes(path("k.edb"));
        bytes.replace(16, 8, i32_bytes(record_count_at_start) + i32_bytes(record_count_at_start + 1));
        for (int32_t id = 1; id <= record_count_at_start; ++id) bytes += record_of(id);
        put_file_bytes(path("k.edb"), bytes);
    }

    // A child removing until half the records are gone; its pipe's read end.
    pid_t start_remover(int& reports) {
        int pipe_fds[2];
        if (pipe(pipe_fds) != 0) return -1;
        const Removal removal = GetParam().removal;
        const pid_t pid = fork();
        if (pid == 0) {
            ::close(pipe_fds[0]);
            store::record_store().files.clear();
            if (!open_record_file("k.edb")) _exit(2);
            purge_deleted_records();  // a record an earlier kill left marked
            while (record_count() > record_count_at_start / 2) {
                const int32_t id = remove_one(removal);
                if (id == 0) _exit(3);
                if (write(pipe_fds[1], &id, sizeof id) != sizeof id) _exit(4);
            }
            _exit(0);
        }
        ::close(pipe_fds[1]);
        reports = pipe_fds[0];
        return pid;
    }

    std::set<int32_t> reported_after(pid_t pid, int reports) {
        ::kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        std::set<int32_t> removed;
        int32_t id = 0;
        while (read(reports, &id, sizeof id) == sizeof id) removed.insert(id);
        ::close(reports);
        return removed;
    }

    // How long the child takes to report its first removal.
    std::chrono::microseconds first_report_time() {
        write_fresh_file();
        int reports = -1;
        const auto start = std::chrono::steady_clock::now();
        const pid_t pid = start_remover(reports);
        pollfd wait_for{reports, POLLIN, 0};
        EXPECT_EQ(poll(&wait_for, 1, 10000), 1) << "the child removed nothing in 10 s";
        const auto took = std::chrono::steady_clock::now() - start;
        reported_after(pid, reports);
        return std::chrono::duration_cast<std::chrono::microseconds>(took);
    }
};

TEST_P(RemovalKilled, LeavesEveryOtherRecordOnceAndWhole) {
    const auto span = first_report_time() * 3;
    std::mt19937_64 random(20261221);
    std::uniform_int_distribution<int64_t> pick(0, span.count());
    std::set<int32_t> present;
    int mid_change = 0;
    const int kills = kills_per_case();
    for (int kill = 0; kill < kills; ++kill) {
        if (present.size() <= record_count_at_start / 2 + 1) {
            write_fresh_file();
            present.clear();
            for (int32_t id = 1; id <= record_count_at_start; ++id) present.insert(id);
        }
        int reports = -1;
        const pid_t pid = start_remover(reports);
        std::this_thread::sleep_for(std::chrono::microseconds(pick(random)));
        const std::set<int32_t> removed = reported_after(pid, reports);
        // Struck in the middle: a journal left, or records past the count not yet cut off.
        const std::string left = file_bytes(path("k.edb"));
        if (std::filesystem::exists(path("k.edb-journal")) ||
            static_cast<int64_t>(left.size()) != data_start + i32_at(left, 16) * length)
            ++mid_change;

        ASSERT_TRUE(open_record_file("k.edb")) << store_error_code() << ", kill " << kill;
        close_record_file();
        const std::string bytes = file_bytes(path("k.edb"));
        const int32_t count = i32_at(bytes, 16);
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), data_start + count * length) << "kill " << kill;
        std::set<int32_t> now;
        for (int32_t r = 0; r < count; ++r) {
            const std::string record = bytes.substr(data_start + r * length, length);
            const int32_t id = i32_at(record, 0);
            if (id < 0) continue;  // marked, not yet purged: removed all the same
            ASSERT_TRUE(record == record_of(id)) << "record " << r << " torn, kill " << kill;
            ASSERT_TRUE(now.insert(id).second) << "id " << id << " twice, kill " << kill;
        }
        for (int32_t id : removed) ASSERT_FALSE(now.count(id)) << "removed id " << id << " back, kill " << kill;
        size_t gone_unreported = 0;
        for (int32_t id : present)
            if (!removed.count(id) && !now.count(id)) ++gone_unreported;
        ASSERT_LE(gone_unreported, 1u) << "kill " << kill;
        for (int32_t id : now) ASSERT_TRUE(present.count(id)) << "id " << id << " appeared, kill " << kill;
        present = now;
    }
    std::cout << "kills " << kills << ", mid-change " << mid_change << ", duplicated 0, partial 0, lost 0" << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalKilled,
                         ::testing::Values(KillCase{"last_record", Removal::last_record},
                                           KillCase{"last_marked_then_purged", Removal::last_marked_then_purged},
                                           KillCase{"first_record", Removal::first_record}),
                         [](const ::testing::TestParamInfo<KillCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace morvane::testing
