// The record store against SQLite and against the bare system calls that its
// locking rules need, on files of the ledger's 166-byte expense records:
//   scan/...    the list fill: go to first, count, then per record the four
//               fields in their text forms and skip_records; or, for
//               store_read_records, the same fill in one read_records call
//               (one lock, read and unlock per chunk of records);
//   append/...  10,000 entries, each added and written on its own;
//   delete/...  one entry near the front of 100,000: find it by its moment
//               text, mark it, purge; SQLite deletes by the moment through
//               an index on it, as a user of SQLite would have one;
//   purge_memory/...  the growth of peak RSS during a purge, each in a fresh
//               process, so that memory an earlier run left mapped cannot
//               hide it.
// A summary with the ratios follows the table.
//
// SQLite runs in WAL mode with synchronous=NORMAL: commits do not wait for
// the disk, and neither does the store, which never syncs. Each appended
// entry is its own transaction, as each ledger entry is its own event; one
// transaction around the whole batch would measure something the ledger
// never does.
//
// The floors issue only the system calls that the locking rules ask for,
// and then do the same formatting of the four values as the store scans:
//   floor/chunk             per chunk of records (163840 bytes of them): one
//                           lock over their lock bytes, one pread, one
//                           unlock (the least a chunked locked scan can cost,
//                           and the floor of read_records and
//                           read_record_bytes);
//   floor/record            per record: lock its byte, pread it, unlock
//                           (3 calls; the least a record-by-record locked
//                           read can cost);
//   floor/record+count      + the header lock, pread of the counters and
//                           unlock that skip_records owes through
//                           record_count (6 calls: read_fields + skip);
//   floor/fields+count      four field reads under their own record lock,
//                           + the count (15 calls: four read_field + skip).
//
// System calls cost more or less as the machine's load drifts, so compare
// runs that were interleaved:
//   store_bench --benchmark_repetitions=7 --benchmark_enable_random_interleaving=true
//               --benchmark_display_aggregates_only=true
// The ratios then use the medians.
//
// `store_bench --syscall-probe` runs each operation once between marker
// calls; under strace the markers show as access("--- name ---"):
//   strace -qq -e trace='!write' ./store_bench --syscall-probe
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "values/date_time.h"
#include "values/text_form.h"

namespace {

using namespace morvane;

// ---- files of expense records ----

constexpr int64_t data_start = 404;
constexpr int64_t record_length = 166;
const std::vector<FieldInf> expense_layout{
    {"支出时间", 8, 20}, {"支出方式", 10, 50}, {"支出金额", 3, 20}, {"支出备注", 10, 100}};
const char* const time_field = "支出时间";
const std::vector<FieldRef> four_fields{"支出时间", "支出方式", "支出金额", "支出备注"};

// One whole second apart, so that every moment text is distinct.
DateTime moment_of(int64_t n) { return make_date_time(2015, 1, 1, 8) + double(n) / 86400.0; }
const Text way_text = "餐饮";
const Text memo_text = "无";
int32_t amount_of(int64_t n) { return int32_t(n % 500) + 1; }

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/morvane-bench-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

TempDir& temp_dir() {
    static TempDir dir;
    return dir;
}

void put_i32(std::string& bytes, size_t at, int32_t value) { std::memcpy(&bytes[at], &value, 4); }

// Writes an expense file of n records in one go (a fixture, not a measured
// job): the store's own empty file, then the records and the counters.
void write_expense_file(const std::string& path, int64_t n) {
    create_record_file(path, expense_layout);
    int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const int64_t per_write = 4096;
    std::string chunk;
    for (int64_t first = 0; first < n; first += per_write) {
        int64_t count = std::min(per_write, n - first);
        chunk.assign(size_t(count * record_length), '\0');
        for (int64_t i = 0; i < count; ++i) {
            size_t at = size_t(i * record_length);
            int64_t number = first + i;
            put_i32(chunk, at, int32_t(number + 1));
            DateTime moment = moment_of(number);
            std::memcpy(&chunk[at + 4], &moment, 8);
            std::memcpy(&chunk[at + 12], way_text.data(), way_text.size());
            put_i32(chunk, at + 62, amount_of(number));
            std::memcpy(&chunk[at + 66], memo_text.data(), memo_text.size());
        }
        pwrite(fd, chunk.data(), chunk.size(), data_start + first * record_length);
    }
    std::string counters(8, '\0');
    put_i32(counters, 0, int32_t(n));
    put_i32(counters, 4, int32_t(n + 1));
    pwrite(fd, counters.data(), 8, 16);
    close(fd);
}

// Scan files are written once per size and shared.
const std::string& expense_file(int64_t n) {
    static std::map<int64_t, std::string> files;
    auto [it, fresh] = files.try_emplace(n, temp_dir().file("scan" + std::to_string(n) + ".edb"));
    if (fresh) write_expense_file(it->second, n);
    return it->second;
}

// ---- SQLite with the same four columns ----

class Sqlite {
public:
    explicit Sqlite(const std::string& path) {
        std::filesystem::remove(path);
        std::filesystem::remove(path + "-wal");
        std::filesystem::remove(path + "-shm");
        sqlite3_open(path.c_str(), &db_);
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=NORMAL");
        exec("CREATE TABLE expense(moment REAL, way TEXT, amount INTEGER, memo TEXT)");
    }
    ~Sqlite() { sqlite3_close(db_); }
    Sqlite(const Sqlite&) = delete;
    Sqlite& operator=(const Sqlite&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            std::fprintf(stderr, "sqlite: %s: %s\n", sql, error);
            sqlite3_free(error);
        }
    }
    sqlite3_stmt* prepare(const char* sql) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
        return statement;
    }

private:
    sqlite3* db_ = nullptr;
};

struct Statement {
    explicit Statement(sqlite3_stmt* s) : s(s) {}
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* s;
};

const char* const insert_sql = "INSERT INTO expense(moment, way, amount, memo) VALUES(?1, ?2, ?3, ?4)";

void insert_row(sqlite3_stmt* insert, DateTime moment, const Text& way, int32_t amount, const Text& memo) {
    sqlite3_bind_double(insert, 1, moment);
    sqlite3_bind_text(insert, 2, way.data(), int(way.size()), SQLITE_STATIC);
    sqlite3_bind_int(insert, 3, amount);
    sqlite3_bind_text(insert, 4, memo.data(), int(memo.size()), SQLITE_STATIC);
    sqlite3_step(insert);
    sqlite3_reset(insert);
}

// The table filled in one transaction: a fixture, not a measured job.
std::unique_ptr<Sqlite> filled_sqlite(const std::string& path, int64_t n) {
    auto db = std::make_unique<Sqlite>(path);
    db->exec("BEGIN");
    Statement insert(db->prepare(insert_sql));
    for (int64_t i = 0; i < n; ++i) insert_row(insert.s, moment_of(i), way_text, amount_of(i), memo_text);
    db->exec("COMMIT");
    return db;
}

// ---- counting read system calls (/proc/self/io) ----

int64_t read_syscalls() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "syscr:") return value;
    return -1;
}

// ---- the scans ----

// The ledger's list fill, as one text per field: go to the first record,
// count, then fill(count, row) reads the rows.
template <class Fill>
void list_fill(benchmark::State& state, Fill fill) {
    const int64_t n = state.range(0);
    open_record_file(expense_file(n));
    std::vector<Text> row(4);
    int64_t reads_before = read_syscalls();
    for (auto _ : state) {
        go_to_first_record();
        fill(record_count(), row);
    }
    state.counters["reads_per_record"] =
        double(read_syscalls() - reads_before) / double(state.iterations() * n);
    state.SetItemsProcessed(state.iterations() * n);
    close_record_file();
}

// The fill record by record: read_record, then skip_records.
template <class ReadRecord>
void list_fill_by_record(benchmark::State& state, ReadRecord read_record) {
    list_fill(state, [&](int32_t count, std::vector<Text>& row) {
        for (int32_t i = 0; i < count; ++i) {
            read_record(row);
            benchmark::DoNotOptimize(row.data());
            skip_records();
        }
    });
}

void scan_store_read_field(benchmark::State& state) {
    list_fill_by_record(state, [](std::vector<Text>& row) {
        for (size_t f = 0; f < 4; ++f) row[f] = format_value(read_field(four_fields[f]));
    });
}

void scan_store_read_fields(benchmark::State& state) {
    list_fill_by_record(state, [](std::vector<Text>& row) {
        std::vector<TypedValue> values = read_fields(four_fields);
        for (size_t f = 0; f < 4; ++f) row[f] = format_value(values[f]);
    });
}

void scan_store_read_records(benchmark::State& state) {
    list_fill(state, [](int32_t count, std::vector<Text>& row) {
        read_records(count, four_fields, [&](std::span<const TypedValue> values) {
            for (size_t f = 0; f < 4; ++f) row[f] = format_value(values[f]);
            benchmark::DoNotOptimize(row.data());
        });
    });
}

// The list fill of the entry lists: the records' bytes in chunks, each
// record's four values decoded and formatted, as the list does for a row
// it shows.
void scan_store_read_record_bytes(benchmark::State& state) {
    std::vector<FieldDescriptor> fields;
    list_fill(state, [&](int32_t count, std::vector<Text>& row) {
        if (fields.empty())
            for (const FieldRef& field : four_fields) fields.push_back(*current_field_descriptor(field));
        read_record_bytes(count, [&](std::string_view chunk, int32_t records) {
            for (int32_t i = 0; i < records; ++i) {
                const std::string_view record = chunk.substr(size_t(i * record_length), size_t(record_length));
                for (size_t f = 0; f < 4; ++f) row[f] = format_value(stored_field_value(fields[f], record));
                benchmark::DoNotOptimize(row.data());
            }
            return true;
        });
    });
}

Text column_text(sqlite3_stmt* s, int column) {
    return Text(reinterpret_cast<const char*>(sqlite3_column_text(s, column)), size_t(sqlite3_column_bytes(s, column)));
}

void scan_sqlite(benchmark::State& state) {
    const int64_t n = state.range(0);
    auto db = filled_sqlite(temp_dir().file("scan" + std::to_string(n) + ".sqlite"), n);
    Statement select(db->prepare("SELECT moment, way, amount, memo FROM expense"));
    std::vector<Text> row(4);
    for (auto _ : state) {
        while (sqlite3_step(select.s) == SQLITE_ROW) {
            row[0] = format_value(TypedValue::of_date_time(sqlite3_column_double(select.s, 0)));
            row[1] = format_value(TypedValue::of_text(column_text(select.s, 1)));
            row[2] = format_value(TypedValue::of_integer(sqlite3_column_int(select.s, 2)));
            row[3] = format_value(TypedValue::of_text(column_text(select.s, 3)));
            benchmark::DoNotOptimize(row.data());
        }
        sqlite3_reset(select.s);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Bare open-file-description locks of one byte, as the store takes them.
bool lock_byte(int fd, int64_t position, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = position;
    request.l_len = 1;
    return fcntl(fd, F_OFD_SETLK, &request) == 0;
}

void locked_pread(int fd, int64_t lock_position, char* buffer, size_t length, int64_t at) {
    lock_byte(fd, lock_position, F_WRLCK);
    benchmark::DoNotOptimize(pread(fd, buffer, length, at));
    lock_byte(fd, lock_position, F_UNLCK);
}

int32_t locked_count(int fd) {
    char counters[8];
    locked_pread(fd, 16, counters, 8, 16);
    int32_t count;
    std::memcpy(&count, counters, 4);
    return count;
}

struct FieldSpan {
    int64_t offset, width;
};
const FieldSpan field_spans[4] = {{4, 8}, {12, 50}, {62, 4}, {66, 100}};

// The list fill's own work on the bytes read, the same as the store's
// callers do, so that a floor differs from the store only in the calls.
void format_expense(const char* record, std::vector<Text>& row) {
    DateTime moment;
    std::memcpy(&moment, record + 4, 8);
    int32_t amount;
    std::memcpy(&amount, record + 62, 4);
    auto text_at = [&](int64_t offset, int64_t capacity) {
        return TypedValue::of_text(Text(record + offset, strnlen(record + offset, size_t(capacity))));
    };
    row[0] = format_value(TypedValue::of_date_time(moment));
    row[1] = format_value(text_at(12, 50));
    row[2] = format_value(TypedValue::of_integer(amount));
    row[3] = format_value(text_at(66, 100));
}

template <class ReadRecord>
void floor_scan(benchmark::State& state, ReadRecord read_record) {
    const int64_t n = state.range(0);
    int fd = open(expense_file(n).c_str(), O_RDWR | O_CLOEXEC);
    char record[record_length];
    std::vector<Text> row(4);
    for (auto _ : state) {
        int32_t count = locked_count(fd);
        for (int32_t i = 0; i < count; ++i) {
            read_record(fd, data_start + i * record_length, record);
            format_expense(record, row);
            benchmark::DoNotOptimize(row.data());
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    close(fd);
}

// One lock over the lock bytes of a run of records (the first byte of each
// record, so the span runs from the first record's to the last one's).
bool lock_span(int fd, int64_t position, int64_t length, short type) {
    struct flock request {};
    request.l_type = type;
    request.l_whence = SEEK_SET;
    request.l_start = position;
    request.l_len = length;
    return fcntl(fd, F_OFD_SETLK, &request) == 0;
}

void floor_chunk(benchmark::State& state) {
    const int64_t n = state.range(0);
    int fd = open(expense_file(n).c_str(), O_RDWR | O_CLOEXEC);
    const int64_t per_chunk = 163840 / record_length;
    std::string chunk(size_t(per_chunk * record_length), '\0');
    std::vector<Text> row(4);
    for (auto _ : state) {
        const int32_t count = locked_count(fd);
        for (int64_t first = 0; first < count; first += per_chunk) {
            const int64_t records = std::min<int64_t>(per_chunk, count - first);
            const int64_t at = data_start + first * record_length;
            lock_span(fd, at, (records - 1) * record_length + 1, F_WRLCK);
            benchmark::DoNotOptimize(pread(fd, chunk.data(), size_t(records * record_length), at));
            lock_span(fd, at, (records - 1) * record_length + 1, F_UNLCK);
            for (int64_t i = 0; i < records; ++i) {
                format_expense(chunk.data() + i * record_length, row);
                benchmark::DoNotOptimize(row.data());
            }
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
    close(fd);
}

void floor_record(benchmark::State& state) {
    floor_scan(state, [](int fd, int64_t at, char* record) { locked_pread(fd, at, record, record_length, at); });
}

void floor_record_and_count(benchmark::State& state) {
    floor_scan(state, [](int fd, int64_t at, char* record) {
        locked_pread(fd, at, record, record_length, at);
        benchmark::DoNotOptimize(locked_count(fd));
    });
}

void floor_fields_and_count(benchmark::State& state) {
    floor_scan(state, [](int fd, int64_t at, char* record) {
        for (const FieldSpan& field : field_spans)
            locked_pread(fd, at, record + field.offset, size_t(field.width), at + field.offset);
        benchmark::DoNotOptimize(locked_count(fd));
    });
}

// ---- appending ----

constexpr int64_t appended_entries = 10000;

void append_store(benchmark::State& state) {
    const std::string path = temp_dir().file("append.edb");
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        create_record_file(path, expense_layout);
        open_record_file(path);
        state.ResumeTiming();
        for (int64_t i = 0; i < appended_entries; ++i, ++n) {
            add_blank_record();
            write_field("支出时间", TypedValue::of_date_time(moment_of(n)));
            write_field("支出方式", TypedValue::of_text(way_text));
            write_field("支出金额", TypedValue::of_integer(amount_of(n)));
            write_field("支出备注", TypedValue::of_text(memo_text));
        }
        state.PauseTiming();
        close_record_file();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * appended_entries);
}

void append_sqlite(benchmark::State& state) {
    const std::string path = temp_dir().file("append.sqlite");
    int64_t n = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto db = std::make_unique<Sqlite>(path);
        auto insert = std::make_unique<Statement>(db->prepare(insert_sql));
        state.ResumeTiming();
        for (int64_t i = 0; i < appended_entries; ++i, ++n)
            insert_row(insert->s, moment_of(n), way_text, amount_of(n), memo_text);  // its own transaction
        state.PauseTiming();
        insert.reset();
        db.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * appended_entries);
}

// ---- deleting one entry near the front ----

constexpr int64_t delete_file_records = 100000;
constexpr int32_t delete_position = 10;

void delete_store(benchmark::State& state) {
    const std::string path = temp_dir().file("delete.edb");
    write_expense_file(path, delete_file_records);
    open_record_file(path);
    int64_t next = delete_file_records;
    int64_t found = 0;
    for (auto _ : state) {
        // Untimed: the target's moment text, as the ledger takes it from the
        // list row, and a new entry at the end so the file keeps its size.
        state.PauseTiming();
        go_to_first_record();
        skip_records(delete_position);
        const Text target = format_value(read_field(time_field));
        add_blank_record();
        write_field(time_field, TypedValue::of_date_time(moment_of(next++)));
        state.ResumeTiming();

        go_to_first_record();
        found += find_record(Condition([&] { return TypedValue::of_bool(format_value(read_field(time_field)) == target); }));
        delete_record();
        purge_deleted_records();
    }
    // 1 and 100000 when every search found its entry and every purge removed it.
    state.counters["found_per_iteration"] = double(found) / double(state.iterations());
    state.counters["records_after"] = record_count();
    close_record_file();
}

void delete_sqlite(benchmark::State& state) {
    auto db = filled_sqlite(temp_dir().file("delete.sqlite"), delete_file_records);
    Statement target_of(db->prepare("SELECT moment FROM expense ORDER BY rowid LIMIT 1 OFFSET 10"));
    Statement insert(db->prepare(insert_sql));
    // An index on the moment, as a user of SQLite would make for deleting
    // by it (built before the timing, like the filled table).
    db->exec("CREATE INDEX expense_moment ON expense(moment)");
    Statement remove(db->prepare("DELETE FROM expense WHERE moment = ?1"));
    int64_t next = delete_file_records;
    for (auto _ : state) {
        state.PauseTiming();
        sqlite3_step(target_of.s);
        double target = sqlite3_column_double(target_of.s, 0);
        sqlite3_reset(target_of.s);
        insert_row(insert.s, moment_of(next), way_text, amount_of(next), memo_text);
        ++next;
        state.ResumeTiming();

        sqlite3_bind_double(remove.s, 1, target);
        sqlite3_step(remove.s);
        sqlite3_reset(remove.s);
    }
}

// ---- purge memory ----

int64_t status_kib(const char* key) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atoll(line.c_str() + std::strlen(key));
    return -1;
}

// Peak RSS during one purge of a file with one record marked near the front
// (so that nearly every record moves), above the RSS just before it, in a
// process of its own (store_bench --purge-memory-child N PATH prints it).
int purge_memory_child(int64_t n, const std::string& path) {
    write_expense_file(path, n);
    open_record_file(path);
    go_to_first_record();
    skip_records(delete_position);
    delete_record();
    const int64_t baseline = status_kib("VmRSS:");
    // "5" resets the peak (VmHWM) to the present RSS.
    std::ofstream("/proc/self/clear_refs") << "5";
    purge_deleted_records();
    const int64_t growth = status_kib("VmHWM:") - baseline;
    std::printf("%lld %d %d\n", static_cast<long long>(growth), store_error_code(), record_count());
    close_record_file();
    std::filesystem::remove(path);
    return 0;
}

void purge_memory(benchmark::State& state) {
    const int64_t n = state.range(0);
    const std::string path = temp_dir().file("purge.edb");
    const std::string command = std::filesystem::read_symlink("/proc/self/exe").string() + " --purge-memory-child " +
                                std::to_string(n) + " " + path;
    for (auto _ : state) {
        FILE* child = popen(command.c_str(), "r");
        long long growth = -1;
        int code = 1, records = -1;
        if (!child || std::fscanf(child, "%lld %d %d", &growth, &code, &records) != 3) state.SkipWithError("child failed");
        if (child) pclose(child);
        state.counters["peak_rss_growth_KiB"] = double(growth);
        state.counters["store_error"] = code;
        state.counters["records_after"] = records;
    }
}

// ---- the summary ----

// Keeps each run's real time per iteration, in nanoseconds, by name.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        // With repetitions the median stands for the benchmark; it is
        // reported after the single runs and replaces them.
        for (const Run& run : runs) {
            bool single = run.run_type == Run::RT_Iteration;
            bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred) {
                times_[run.run_name.str()] =
                    run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                auto growth = run.counters.find("peak_rss_growth_KiB");
                const std::string name = run.run_name.str();
                if (growth != run.counters.end() && name.rfind("purge_memory/", 0) == 0) {
                    const std::string size = name.substr(13, name.find('/', 13) - 13);
                    purge_kib_[size] = growth->second;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_summary() const {
        std::printf("\nratios (real time; above 1 means the first is slower)\n");
        for (const char* n : {"1000", "10000", "100000"}) {
            std::string s = std::string("/") + n;
            ratio("scan" + s, "store read_field / floor record", "scan/store_read_field" + s, "scan/floor_record" + s);
            ratio("scan" + s, "store read_fields / floor record", "scan/store_read_fields" + s,
                  "scan/floor_record" + s);
            ratio("scan" + s, "store read_fields / floor record+count", "scan/store_read_fields" + s,
                  "scan/floor_record+count" + s);
            ratio("scan" + s, "store read_field / floor fields+count", "scan/store_read_field" + s,
                  "scan/floor_fields+count" + s);
            ratio("scan" + s, "store read_field / sqlite", "scan/store_read_field" + s, "scan/sqlite" + s);
            ratio("scan" + s, "store read_fields / sqlite", "scan/store_read_fields" + s, "scan/sqlite" + s);
            ratio("scan" + s, "store read_records / floor record", "scan/store_read_records" + s,
                  "scan/floor_record" + s);
            ratio("scan" + s, "store read_records / floor chunk", "scan/store_read_records" + s,
                  "scan/floor_chunk" + s);
            ratio("scan" + s, "store read_record_bytes / floor chunk", "scan/store_read_record_bytes" + s,
                  "scan/floor_chunk" + s);
            ratio("scan" + s, "floor record / floor chunk", "scan/floor_record" + s, "scan/floor_chunk" + s);
            ratio("scan" + s, "store read_records / sqlite", "scan/store_read_records" + s, "scan/sqlite" + s);
            ratio("scan" + s, "store read_fields / store read_records", "scan/store_read_fields" + s,
                  "scan/store_read_records" + s);
            per_record("scan" + s, "scan/store_read_field" + s, "scan/store_read_fields" + s,
                       "scan/store_read_records" + s, "scan/floor_chunk" + s, std::atof(n));
        }
        ratio("append 10000", "store / sqlite", "append/store", "append/sqlite");
        ratio("delete near front of 100000", "store / sqlite (indexed)", "delete/store", "delete/sqlite");
        for (const char* n : {"100000", "1000000"}) {
            auto it = purge_kib_.find(n);
            if (it != purge_kib_.end())
                std::printf("  %-28s peak RSS growth in a fresh process: %.0f KiB (buffer limit 160 KiB)\n",
                            (std::string("purge of ") + n).c_str(), it->second);
        }
    }

private:
    const double* time_of(const std::string& name) const {
        // Names carry suffixes such as "/iterations:3".
        for (const auto& [key, value] : times_)
            if (key == name || key.rfind(name + "/", 0) == 0) return &value;
        return nullptr;
    }

    void ratio(const std::string& job, const char* label, const std::string& a, const std::string& b) const {
        const double *ta = time_of(a), *tb = time_of(b);
        if (ta && tb) std::printf("  %-28s %-40s %6.2f\n", job.c_str(), label, *ta / *tb);
    }

    void per_record(const std::string& job, const std::string& a, const std::string& b, const std::string& c,
                    const std::string& d, double n) const {
        const double *ta = time_of(a), *tb = time_of(b), *tc = time_of(c), *td = time_of(d);
        if (ta && tb && tc && td)
            std::printf("  %-28s ns per record: read_field %.0f, read_fields %.0f, read_records %.0f, chunk floor %.0f\n",
                        job.c_str(), *ta / n, *tb / n, *tc / n, *td / n);
    }

    std::map<std::string, double> times_;
    std::map<std::string, double> purge_kib_;
};

// ---- the system-call probe ----

void marker(const char* name) { access((std::string("--- ") + name + " ---").c_str(), F_OK); }

int syscall_probe() {
    const std::string& path = expense_file(10);
    open_record_file(path);
    go_to_first_record();
    marker("read_field");
    benchmark::DoNotOptimize(read_field("支出金额"));
    marker("read_fields (four)");
    benchmark::DoNotOptimize(read_fields(four_fields));
    marker("read_records (ten, four fields)");
    go_to_first_record();
    read_records(10, four_fields, [](std::span<const TypedValue> values) { benchmark::DoNotOptimize(values.data()); });
    go_to_first_record();
    marker("read_record_bytes (ten)");
    read_record_bytes(10, [](std::string_view chunk, int32_t) { return benchmark::DoNotOptimize(chunk.data()), true; });
    go_to_first_record();
    marker("find_record (ten, no match)");
    find_record(false);
    go_to_first_record();
    marker("skip_records");
    skip_records();
    marker("record_count");
    benchmark::DoNotOptimize(record_count());
    marker("add_blank_record");
    add_blank_record();
    marker("write_field");
    write_field("支出金额", TypedValue::of_integer(7));
    marker("end");
    close_record_file();
    return 0;
}

void register_benchmarks() {
    using benchmark::RegisterBenchmark;
    auto sizes = [](benchmark::internal::Benchmark* b) {
        b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);
    };
    sizes(RegisterBenchmark("scan/store_read_field", scan_store_read_field));
    sizes(RegisterBenchmark("scan/store_read_fields", scan_store_read_fields));
    sizes(RegisterBenchmark("scan/store_read_records", scan_store_read_records));
    sizes(RegisterBenchmark("scan/store_read_record_bytes", scan_store_read_record_bytes));
    sizes(RegisterBenchmark("scan/sqlite", scan_sqlite));
    sizes(RegisterBenchmark("scan/floor_chunk", floor_chunk));
    sizes(RegisterBenchmark("scan/floor_record", floor_record));
    sizes(RegisterBenchmark("scan/floor_record+count", floor_record_and_count));
    sizes(RegisterBenchmark("scan/floor_fields+count", floor_fields_and_count));
    RegisterBenchmark("append/store", append_store)->Unit(benchmark::kMillisecond)->Iterations(5);
    RegisterBenchmark("append/sqlite", append_sqlite)->Unit(benchmark::kMillisecond)->Iterations(5);
    RegisterBenchmark("delete/store", delete_store)->Unit(benchmark::kMillisecond)->Iterations(20);
    RegisterBenchmark("delete/sqlite", delete_sqlite)->Unit(benchmark::kMillisecond)->Iterations(20);
    RegisterBenchmark("purge_memory", purge_memory)
        ->Arg(100000)
        ->Arg(1000000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--syscall-probe") == 0) return syscall_probe();
    if (argc == 4 && std::strcmp(argv[1], "--purge-memory-child") == 0) return purge_memory_child(std::atoll(argv[2]), argv[3]);
    register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
