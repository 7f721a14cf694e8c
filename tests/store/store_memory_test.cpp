// Running out of memory at any allocation of any store operation: the
// operation fails with -45, nothing escapes as an exception, no lock stays
// behind in the file or in the lock table, and the file keeps every record.
//
// This program replaces the global operator new so that the n-th allocation
// after arming throws std::bad_alloc, as a process at its memory limit sees
// it. Each operation is run with the failure at its first, second, third ...
// allocation until it runs through without reaching the failure.
#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <new>

#include "store/file_io.h"
#include "store/store_errors.h"
#include "store_test_support.h"

namespace {

std::atomic<long> allocations_before_failure{-1};  // -1: nothing fails
std::atomic<bool> failure_happened{false};

// While counting: the bytes allocated and not yet freed since it began, and
// their peak.
std::atomic<bool> counting{false};
std::atomic<long long> live_bytes{0}, peak_bytes{0};

void count_allocation(void* block) {
    if (!counting) return;
    const long long now = live_bytes += static_cast<long long>(malloc_usable_size(block));
    if (now > peak_bytes) peak_bytes = now;
}

void count_release(void* block) {
    if (counting && block) live_bytes -= static_cast<long long>(malloc_usable_size(block));
}

void release(void* block) {
    count_release(block);
    std::free(block);
}

void* allocate(std::size_t size, std::size_t alignment) {
    long left = allocations_before_failure.load();
    if (left == 0) {
        allocations_before_failure = -1;
        failure_happened = true;
        throw std::bad_alloc();
    }
    if (left > 0) allocations_before_failure = left - 1;
    if (size == 0) size = 1;
    void* block = alignment > alignof(std::max_align_t)
                      ? std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment)
                      : std::malloc(size);
    if (!block) throw std::bad_alloc();
    count_allocation(block);
    return block;
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new[](std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size, 0);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* block) noexcept { release(block); }
void operator delete[](void* block) noexcept { release(block); }
void operator delete(void* block, std::size_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t) noexcept { release(block); }
void operator delete(void* block, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept { release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { release(block); }

namespace morvane::testing {
namespace {

// Arms the failure for the n-th allocation from now (counting from 0).
void fail_allocation(long n) {
    failure_happened = false;
    allocations_before_failure = n;
}
void stop_failing() { allocations_before_failure = -1; }

// The ways of the live records of zcgl.edb, read from its bytes.
std::vector<std::string> live_ways(const std::string& bytes) {
    std::vector<std::string> ways;
    const int32_t count = i32_at(bytes, 16);
    for (int32_t r = 0; r < count && 404 + (r + 1) * 166 <= int64_t(bytes.size()); ++r) {
        const size_t at = 404 + size_t(r) * 166;
        if (i32_at(bytes, at) <= 0) continue;
        std::string way = bytes.substr(at + 12, 50);
        ways.push_back(way.substr(0, way.find('\0')));
    }
    return ways;
}

using Ways = std::vector<std::string>;

struct Operation {
    const char* name;
    std::function<void()> run;
    // The live records afterwards: as before, or as after the operation.
    std::vector<Ways> outcomes;
    bool allocates = true;  // false: nothing in it can run out of memory
    bool closes = false;    // close_record_file: the code stays 0 whatever happens
};

const Ways before = {"甲", "丙", "丁"};

// Made before any allocation is counted.
const std::vector<FieldValue> rewrite_values = {{"支出方式", TypedValue::of_text("戊")}};

Condition way_is(const char* way) {
    return Condition([way] { return TypedValue::of_bool(read_field("支出方式").block == way); });
}

// What the operations take, made before any allocation can fail.
std::vector<std::vector<TypedValue>> rows;
std::vector<FieldInf> layout;
std::string full_path;
RecordFileInfo info;
std::vector<std::string> kept_bytes;
std::optional<FieldDescriptor> memo_field;
std::string kept_record;

// A visitor that keeps a copy of every value, as a list fill does.
void keep_row(std::span<const TypedValue> values) { rows.emplace_back(values.begin(), values.end()); }

std::vector<Operation> operations() {
    return {
        {"open_record_file", [] { open_record_file("new.edb"); }, {before}},
        {"open_record_file_to_read", [] { open_record_file_to_read("new.edb"); }, {before}},
        {"create_record_file", [] { create_record_file("new.edb", layout); }, {before}},
        {"close_record_file by its full path", [] { close_record_file(full_path); }, {before}, true, true},
        {"read_field", [] { read_field("支出方式"); }, {before}},
        {"read_fields", [] { read_fields({"支出时间", "支出方式", "支出金额", "支出备注"}); }, {before}},
        {"read_records", [] { read_records(4, {"支出方式", "支出金额", 4}, keep_row); }, {before}},
        {"write_field", [] { write_field("支出方式", TypedValue::of_text("戊")); }, {before, {"甲", "戊", "丁"}}},
        {"add_blank_record", [] { add_blank_record(); }, {before, {"甲", "丙", "丁", ""}}},
        {"delete_record", [] { delete_record(); }, {before, {"甲", "丁"}}, false},
        {"delete_record with a condition", [] { delete_record(way_is("丙")); }, {before, {"甲", "丁"}}},
        {"purge_deleted_records", [] { purge_deleted_records(); }, {before}},
        {"find_record", [] { find_record(way_is("丁")); }, {before}},
        {"record_count", [] { record_count(); }, {before}, false},
        {"skip_records", [] { skip_records(1); }, {before}, false},
        {"record_file_info", [] { record_file_info(info); }, {before}},
        {"current_record_id", [] { current_record_id(); }, {before}, false},
        {"read_record_bytes", [] {
             read_record_bytes(4, [](std::string_view bytes, int32_t) { return kept_bytes.emplace_back(bytes), true; });
         }, {before}},
        {"current_field_descriptor", [] { current_field_descriptor("支出备注"); }, {before}},
        {"save_records_for_change, then an append", [] {
             const bool made = begin_file_change() && save_records_for_change(2) &&
                               append_record({{"支出方式", TypedValue::of_text("戊")}});
             const int32_t code = store_error_code();
             end_file_change(made);
             if (code != 0) store::set_error(code);  // the failure, not the end's 0
         }, {before, {"甲", "丙", "丁", "戊"}}},
        {"save_files_for_change of one record, then its rewrite", [] {
             const ChangeSave save{"zcgl.edb", record_cursor(), 1, {}};
             const bool made = begin_file_change() && save_files_for_change({&save, 1}) &&
                               rewrite_record(rewrite_values) && sync_file_change();
             const int32_t code = store_error_code();
             end_file_change(made);
             if (code != 0) store::set_error(code);  // the failure, not the end's 0
         }, {before, {"甲", "戊", "丁"}}},
        {"sync_file_folder", [] { sync_file_folder(); }, {before}, false},
        {"stored_field_value", [] {
             store::set_error(0);  // it reports only running out of memory
             stored_field_value(*memo_field, kept_record);
         }, {before}},
    };
}

class OutOfMemory : public StoreTest, public ::testing::WithParamInterface<Operation> {
protected:
    // zcgl.edb with 甲, 乙 (marked deleted), 丙, 丁, open with the cursor
    // on 丙; new.edb a copy of it.
    void fresh_files() {
        store::record_store().files.clear();
        store::record_store().current = -1;
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));
        ASSERT_TRUE(open_record_file("zcgl.edb"));
        for (const char* way : {"甲", "乙", "丙", "丁"}) {
            ASSERT_TRUE(add_blank_record());
            ASSERT_TRUE(write_field("支出方式", TypedValue::of_text(way)));
        }
        go_to_first_record();
        ASSERT_TRUE(skip_records(1));
        ASSERT_TRUE(delete_record());
        ASSERT_TRUE(skip_records(1));
        put_file_bytes(path("new.edb"), file_bytes(path("zcgl.edb")));
        rows.clear();
        rows.reserve(10);
        layout = expense_layout();
        full_path = path("zcgl.edb");
        info = RecordFileInfo{};
        kept_bytes.clear();
        kept_bytes.reserve(4);
        memo_field = current_field_descriptor("支出方式");
        kept_record = file_bytes(path("zcgl.edb")).substr(404, 166);
        kept_record.replace(12, 40, "a way too long to fit inside its string!");  // a text that needs a block
    }

    // No lock of the store's is left in its table or in the file: another
    // open of the file takes the whole of it at once.
    void expect_no_lock_left() {
        for (const auto& file : store::record_store().files) {
            EXPECT_TRUE(file->held_locks.empty());
            EXPECT_EQ(file->whole_file_depth, 0);
        }
        int other = ::open(path("zcgl.edb").c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(other, 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        whole.l_len = 0x7FFFFFFF;
        EXPECT_EQ(fcntl(other, F_OFD_SETLK, &whole), 0) << "a lock was left behind";
        ::close(other);
    }
};

TEST_P(OutOfMemory, FailsWith45KeepingEveryRecordAndNoLock) {
    const Operation& operation = GetParam();
    long failures = 0;
    for (long n = 0;; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
        fresh_files();
        if (::testing::Test::HasFatalFailure()) return;
        // Taken anew each round: the files' creation moment moves on.
        const std::string copy_before = file_bytes(path("new.edb"));
        bool escaped = false;
        fail_allocation(n);
        try {
            operation.run();
        } catch (...) {
            escaped = true;
        }
        stop_failing();
        const int32_t code = store_error_code();
        EXPECT_FALSE(escaped) << "an exception left the store";
        if (failure_happened) {
            ++failures;
            if (!operation.closes) {
                EXPECT_EQ(code, -45);
            }
        }
        expect_no_lock_left();
        const Ways now = live_ways(file_bytes(path("zcgl.edb")));
        EXPECT_NE(std::find(operation.outcomes.begin(), operation.outcomes.end(), now), operation.outcomes.end())
            << now.size() << " live records";
        const std::string copy = file_bytes(path("new.edb"));
        EXPECT_TRUE(copy == copy_before || live_ways(copy).empty()) << "new.edb was left half-made";
        if (!failure_happened) break;
        if (::testing::Test::HasFailure()) break;  // one broken allocation says enough
    }
    if (operation.allocates) {
        EXPECT_GT(failures, 0) << "no allocation of the operation was made to fail";
    } else {
        EXPECT_EQ(failures, 0) << "the operation allocates after all; give it a row of its own";
    }
}

INSTANTIATE_TEST_SUITE_P(EveryOperation, OutOfMemory, ::testing::ValuesIn(operations()),
                         [](const ::testing::TestParamInfo<Operation>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

// The journal of a change of two files witnessed alike, run out of memory
// at each of its allocations: one journal linked under both names, or,
// where names cannot be linked, one each. A save that fails leaves no
// journal name behind and no descriptor open.
class SharedJournalOutOfMemory : public StoreTest {
protected:
    void SetUp() override {
        StoreTest::SetUp();
        ASSERT_TRUE(create_record_file("zcgl.edb", expense_layout()));  // the witness's file
        for (const char* name : {"a.edb", "b.edb"}) {
            ASSERT_TRUE(create_record_file(name, balance_layout()));
            ASSERT_TRUE(open_record_file(name, name[0] == 'a' ? "a" : "b"));
            ASSERT_TRUE(begin_file_change());
        }
    }
    void TearDown() override {
        store::file_io() = saved_io_;
        StoreTest::TearDown();
    }
    static int open_descriptors() {
        return int(std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                 std::filesystem::directory_iterator()));
    }
    store::FileIo saved_io_ = store::file_io();
};

TEST_F(SharedJournalOutOfMemory, AFailedSaveLeavesNoJournalName) {
    const ChangeWitness witnesses[] = {{ChangeWitness::Kind::record_present, path("zcgl.edb"), 1, {}}};
    const ChangeSave saves[] = {{"a", -1, 0, witnesses}, {"b", -1, 0, witnesses}};
    for (const bool links_refused : {false, true}) {
        SCOPED_TRACE(links_refused ? "names not linked" : "names linked");
        if (links_refused)
            store::file_io().link = [](const char*, const char*) {
                errno = EPERM;
                return -1;
            };
        for (long n = 0;; ++n) {
            SCOPED_TRACE("allocation " + std::to_string(n) + " fails");
            const int descriptors = open_descriptors();
            fail_allocation(n);
            const bool saved = save_files_for_change(saves);
            stop_failing();
            if (saved) {
                EXPECT_FALSE(failure_happened);
                EXPECT_TRUE(std::filesystem::exists(path("a.edb-journal")));
                EXPECT_TRUE(std::filesystem::exists(path("b.edb-journal")));
            } else {
                EXPECT_EQ(store_error_code(), -45);
                EXPECT_FALSE(std::filesystem::exists(path("a.edb-journal")));
                EXPECT_FALSE(std::filesystem::exists(path("b.edb-journal")));
                EXPECT_EQ(open_descriptors(), descriptors);
            }
            for (const char* alias : {"a", "b"}) {
                ASSERT_TRUE(select_record_file(alias));
                ASSERT_TRUE(end_file_change(false));
                ASSERT_TRUE(begin_file_change());
            }
            if (saved || HasFailure()) break;
        }
    }
}

// ---- memory that does not grow with the file ----

// A purge saves the whole tail of the file, from its first dropped record
// on; it, a removal and the rollback of a purge a kill left behind all move
// it through one chunk (163840 bytes), however long it is.
constexpr long long one_chunk = 163840;

class LongTail : public StoreTest {
protected:
    // 10,000 expense records (1.66 MB) with ids 1..10000, the first marked
    // deleted when `first_marked`.
    void write_long_file(bool first_marked) {
        ASSERT_TRUE(create_record_file("long.edb", expense_layout()));
        std::string bytes = file_bytes(path("long.edb"));
        const int32_t count = 10000;
        bytes.replace(16, 8, i32_bytes(count) + i32_bytes(count + 1));
        for (int32_t id = 1; id <= count; ++id) {
            std::string record(166, static_cast<char>('a' + id % 26));
            record.replace(0, 4, i32_bytes(id == 1 && first_marked ? -id : id));
            bytes += record;
        }
        put_file_bytes(path("long.edb"), bytes);
    }

    // The peak of the heap bytes that `run` holds at once.
    template <class Run>
    long long peak_of(Run run) {
        live_bytes = 0;
        peak_bytes = 0;
        counting = true;
        run();
        counting = false;
        return peak_bytes;
    }
};

TEST_F(LongTail, APurgeARemovalAndARollbackHoldAboutOneChunk) {
    write_long_file(true);
    std::string expected = file_bytes(path("long.edb"));
    ASSERT_TRUE(open_record_file("long.edb"));
    const long long purge_peak = peak_of([] { EXPECT_TRUE(purge_deleted_records()); });
    EXPECT_LT(purge_peak, one_chunk * 5 / 4);
    expected.erase(404, 166);  // the marked record
    expected.replace(16, 4, i32_bytes(9999));
    EXPECT_TRUE(file_bytes(path("long.edb")) == expected) << "the purge left other bytes";

    go_to_first_record();
    const long long removal_peak = peak_of([] { EXPECT_TRUE(remove_record()); });
    EXPECT_LT(removal_peak, one_chunk * 5 / 4);
    expected.erase(404, 166);
    expected.replace(16, 4, i32_bytes(9998));
    EXPECT_TRUE(file_bytes(path("long.edb")) == expected) << "the removal left other bytes";
    close_record_file();

    // A purge that dies at its first write to the file, after its journal.
    write_long_file(true);
    const std::string before = file_bytes(path("long.edb"));
    const pid_t child = fork();
    if (child == 0) {
        store::record_store().files.clear();
        if (!open_record_file("long.edb")) _exit(2);
        store::file_io().pwrite = [](int, const void*, size_t, off_t) -> ssize_t { _exit(0); };
        purge_deleted_records();
        _exit(3);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child did not stop at its first write";
    ASSERT_TRUE(std::filesystem::exists(path("long.edb-journal")));
    const long long rollback_peak = peak_of([] { EXPECT_TRUE(open_record_file("long.edb")); });
    EXPECT_LT(rollback_peak, one_chunk * 5 / 4);
    EXPECT_EQ(file_bytes(path("long.edb")), before);
    EXPECT_FALSE(std::filesystem::exists(path("long.edb-journal")));
}

}  // namespace
}  // namespace morvane::testing
