/*
 * Builds a set of books in a temporary directory, changes them through the ledger's functions and
 * reads them back to judge whether they are whole. An entry's moment, amount and memo all follow
 * from its number, so a reader can recompute what a record must hold from the number in its memo.
 * Store calls act on one current file, so helpers open a file, work at its cursor and close it
 * before another is opened. The reading back first opens each file for writing, then runs the
 * external check, and after that parses the contents.
 */
#include "book_test_support.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "ledger/balance.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_changes.h"
#include "ledger/entry_identity.h"
#include "ledger/entry_kinds.h"
#include "ledger/layouts.h"
#include "ledger/recycle_bin.h"
#include "store/record_file.h"
#include "store/record_format.h"
#include "store/record_store.h"
#include "values/date_time.h"
#include "values/program_directory.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace {

namespace fs = std::filesystem;

const DateTime first_moment = make_date_time(2020, 1, 1, 12);

// Multiples of three are income: 9 goes to the income file, 10 to the expenses.
// reset_books_with_entries does not ask this and lists each of its numbers as an expense.
const EntryKind& kind_of(int32_t number) { return number % 3 == 0 ? income_kind() : expense_kind(); }
// Runs from 1 to 50 (49 gives 50, 50 gives 1), so no numbered entry has amount 0 and a blanked
// amount shows up as wrong.
int32_t amount_of(int32_t number) { return number % 50 + 1; }
// Lies in 101 to 150, clear of the recorded amounts, so an old amount cannot pass for an edited
// one.
int32_t edited_amount_of(int32_t number) { return amount_of(number) + 100; }
// The memo is what identifies an entry: find_numbered searches for it, and the readers take the
// number back from the digits after the "n".
Text memo_of(int32_t number) {
    Text memo = "n";
    memo += std::to_string(number);
    return memo;
}
// Times are in days, so each number is one second further on: entry 60 falls at 12:01:00. Writer
// and readers evaluate the same expression, which is why they can compare the doubles with ==.
DateTime moment_of(int32_t number) { return first_moment + number / 86400.0; }

std::vector<FieldValue> values_of(const EntryKind& kind, int32_t number) {
    return {{kind.time_field, TypedValue::of_date_time(moment_of(number))},
            {kind.way_field, TypedValue::of_text("way")},
            {kind.amount_field, TypedValue::of_integer(amount_of(number))},
            {kind.memo_field, TypedValue::of_text(memo_of(number))}};
}

// Copies instead of casting because the offset need not be aligned. There is no bounds check: four
// bytes must exist from `at` on.
int32_t i32_at(const std::string& bytes, size_t at) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// The live entries of one entry file; a record that is not exactly a numbered
// entry (blank, half-written, or of the wrong kind) makes the books unsound.
void read_entries(const EntryKind& kind, Books& books, int32_t& counted) {
    const std::string bytes = bytes_of(data_file_path(kind.record_file));
    counted = i32_at(bytes, 16);
    // A record is a 4-byte id, an 8-byte moment at 4, the way at 12, a 4-byte amount at 62 and a
    // 100-byte memo at 66, 166 bytes in all.
    constexpr size_t start = 404, length = 166;
    // The length must match the header's count exactly, so that the loop below cuts whole records:
    // 20 of them need 404 + 20 * 166 = 3724 bytes.
    if (bytes.size() != start + counted * length) {
        books.sound = false;
        books.problem = "length " + std::to_string(bytes.size()) + " for " + std::to_string(counted) + " records";
        return;
    }
    for (int32_t r = 0; r < counted; ++r) {
        const std::string record = bytes.substr(start + r * length, length);
        const int32_t id = i32_at(record, 0);
        // A negative id marks a deleted record. It yields no entry, yet stays included in
        // `counted`.
        if (id < 0) continue;
        // A memo may fill its 100 bytes with no terminator, so the search for its end is bounded.
        const std::string memo(record.c_str() + 66, strnlen(record.c_str() + 66, 100));
        // 0 stands for "not a numbered memo", which the test for a whole entry refuses; atoi also
        // gives 0 when no digits follow the "n".
        const int32_t number = memo.size() > 1 && memo[0] == 'n' ? std::atoi(memo.c_str() + 1) : 0;
        double moment = 0;
        std::memcpy(&moment, record.data() + 4, 8);
        const std::string way(record.c_str() + 12);
        const int32_t amount = i32_at(record, 62);
        // Way and amount must both be the edited ones. Entry 2 is whole as "way" with 3 or as
        // "edited" with 103; any mixture is a half-made edit.
        const bool edited = way == "edited" && amount == edited_amount_of(number);
        const bool whole =
            number > 0 && moment == moment_of(number) && (edited || (way == "way" && amount == amount_of(number)));
        if (!whole || id == 0) {
            books.sound = false;
            books.problem = "record " + std::to_string(r) + " (id " + std::to_string(id) + ", memo '" + memo +
                            "') is not a whole entry";
            return;
        }
        books.entries.push_back({id, number, amount, &kind == &income_kind(), edited});
        // Income adds and an expense subtracts, which gives the figure the stored balance has to
        // equal. The sum is 64 bits wide so that adding many amounts does not overflow.
        books.income_minus_expenses += (&kind == &income_kind() ? 1 : -1) * int64_t{amount};
    }
}

// The entries of the kind's bin: each exactly a numbered entry as it was
// recorded, deleted at deleted_moment, live (a kill leaves no record of the
// bin marked deleted: its changes are whole or absent).
void read_bin_entries(const EntryKind& kind, Books& books) {
    const Text path = data_file_path(kind.bin_file);
    // A kind without a bin file has nothing deleted into it, which is a sound state.
    if (!fs::exists(path)) return;
    if (!open_record_file(path, {}, true)) {
        books.sound = false;
        books.problem = "the bin does not open: " + std::to_string(store_error_code());
        return;
    }
    std::vector<FieldDescriptor> fields;
    // Descriptors are those of the current file, so they are looked up after the bin is open, and
    // once for all its records.
    for (const FieldRef& field : bin_fields(kind)) fields.push_back(*current_field_descriptor(field));
    go_to_first_record();
    read_record_bytes(record_count(), [&](std::string_view bytes, int32_t records) {
        // The bytes arrive as several records in one piece, so the record length comes from
        // dividing by their number.
        const size_t length = bytes.size() / size_t(records);
        for (int32_t r = 0; r < records && books.sound; ++r) {
            const std::string_view record = bytes.substr(size_t(r) * length, length);
            std::vector<TypedValue> values;
            for (const FieldDescriptor& field : fields) values.push_back(stored_field_value(field, record));
            const Text memo = format_value(values[4]);
            const int32_t number = memo.size() > 1 && memo[0] == 'n' ? std::atoi(memo.c_str() + 1) : 0;
            int32_t id = 0;
            std::memcpy(&id, record.data(), 4);
            // Unlike in an entry file, a negative id is a fault here and not something to skip.
            // The values come in the order of bin_fields: deletion moment, entry moment, way,
            // amount, memo.
            const bool whole = number > 0 && id > 0 &&
                               values[0].as_double() == deleted_moment && values[1].as_double() == moment_of(number) &&
                               values[2].as_text() == "way" && values[3].as_integer() == amount_of(number);
            if (!whole) {
                books.sound = false;
                books.problem = "bin record " + std::to_string(record_cursor() + r) + " (memo '" + memo +
                                "') is not a whole deleted entry";
            }
            books.binned.push_back({id, number, amount_of(number), &kind == &income_kind(), false});
        }
        return books.sound;
    });
    close_record_file();
}

// The files whose state the books are: the entry files, the balance, and
// the bins once they exist.
std::vector<Text> book_files() {
    // Bins are listed only when present, because the callers open or measure every path they get.
    std::vector<Text> paths;
    for (std::string_view name : {expense_file, income_file, balance_file}) paths.push_back(data_file_path(name));
    for (const EntryKind* kind : {&expense_kind(), &income_kind()})
        if (fs::exists(data_file_path(kind->bin_file))) paths.push_back(data_file_path(kind->bin_file));
    return paths;
}

// Moves the cursor of the current file (an entry file or a bin) to expense
// n, found through its memo.
bool find_numbered(const EntryKind& kind, int32_t number) {
    // Works on whichever file is open, since the list and the bin share the memo field. On success
    // the cursor stays on the record, and callers read or change it there.
    const Text memo = memo_of(number);
    go_to_first_record();
    return find_record(
        Condition([&kind, &memo] { return TypedValue::of_bool(format_value(read_field(kind.memo_field)) == memo); }));
}

void read_balance(Books& books) {
    const std::string bytes = bytes_of(data_file_path(balance_file));
    const int32_t counted = i32_at(bytes, 16);
    // One record of 8 bytes starts at 188, its id first and the balance at 192, so a sound file
    // ends at 196. An id of 0 or less is no live record.
    if (counted != 1 || bytes.size() != 196 || i32_at(bytes, 188) <= 0) {
        books.sound = false;
        books.problem = "ye.edb holds " + std::to_string(counted) + " records in " + std::to_string(bytes.size()) +
                        " bytes, not one live balance";
        return;
    }
    books.balance = i32_at(bytes, 192);
}

// Leaves the balance file without a record; append_balance has to follow once, as read_balance
// accepts exactly one.
void create_books() {
    create_record_file(data_file_path(expense_file), expense_layout());
    create_record_file(data_file_path(income_file), income_layout());
    create_record_file(data_file_path(balance_file), balance_layout());
}

void append_balance(int32_t value) {
    open_record_file(data_file_path(balance_file));
    append_record({{balance_field, TypedValue::of_integer(value)}});
    close_record_file();
}

}  // namespace

// Reads past the store, so it shows the file as it stands without opening it as a record file. A
// file that cannot be opened comes out as an empty string.
std::string bytes_of(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// Runs the check in a child process, with both its output streams sent into one pipe, and passes
// only on a normal exit with status 0.
bool edb_check_passes(const std::string& path, std::string& output) {
    int out[2];
    if (pipe(out) != 0) return false;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        dup2(out[1], 2);
        execl(MORVANE_EDB_PATH, MORVANE_EDB_PATH, "check", path.c_str(), static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit keeps the child from running the exit handlers and
        // flushing the buffers it inherited from the test process.
        _exit(127);
    }
    ::close(out[1]);
    char buffer[512];
    // The pipe is drained before the wait, since a child blocked on a full pipe would never exit.
    // The end of input comes because the parent closed its own writing end above.
    ssize_t got;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const double deleted_moment = make_date_time(2021, 6, 1, 9);

// Blanks the descriptor numbers before dropping the file objects, so that their destruction cannot
// reach descriptors taken over from the parent.
void forget_parent_store() {
    for (auto& file : store::record_store().files) {
        file->fd = -1;
        file->auxiliary_fd = -1;
    }
    store::record_store().files.clear();
    store::record_store().current = -1;
}

void report(int fd, int32_t value) {
    if (write(fd, &value, sizeof value) != sizeof value) _exit(4);
}

// Reports are read after the child is dead: what it wrote before the kill stays in the pipe. The
// loop ends at end of input, so the parent must hold no writing end of that pipe.
std::vector<int32_t> kill_after(Child child, std::chrono::microseconds delay) {
    std::this_thread::sleep_for(delay);
    ::kill(child.pid, SIGKILL);
    waitpid(child.pid, nullptr, 0);
    std::vector<int32_t> done;
    int32_t value = 0;
    while (read(child.reports, &value, sizeof value) == sizeof value) done.push_back(value);
    ::close(child.reports);
    return done;
}

// The key of expense n's row as a filled list gives it (its cells, its
// rank, the record's bytes), or nothing when it is not there.
std::optional<EntryRowKey> numbered_row_key(int32_t number) {
    // Searches the expense file alone, so an entry recorded as income is not found.
    const EntryKind& kind = expense_kind();
    const LedgerLockWait wait;
    if (!open_record_file(data_file_path(kind.record_file))) return std::nullopt;
    std::optional<EntryRowKey> key;
    if (find_numbered(kind, number)) {
        key.emplace();
        key->cells = current_entry_cells(kind);
        // The bytes are copied because the view belongs to the read. The comma expression then
        // returns false, as one record is all that is wanted.
        read_record_bytes(1, [&key](std::string_view bytes, int32_t) { return key->stored_row = Text(bytes), false; });
    }
    close_record_file();
    return key;
}

// `into` overrides the kind the number would give. The amount is passed beside the fields for the
// balance step of the change.
bool record_numbered_entry(int32_t number, const EntryKind* into) {
    const EntryKind& kind = into ? *into : kind_of(number);
    return change_books(kind, adding_entry(kind, values_of(kind, number), amount_of(number))).outcome ==
           BookChange::Outcome::done;
}

bool delete_numbered_entry(int32_t number) {
    const EntryKind& kind = expense_kind();
    auto find = [&kind, number] { return find_numbered(kind, number); };
    return change_books(kind, removing_entry(kind, find)).outcome == BookChange::Outcome::done;
}

bool edit_numbered_entry(int32_t number) {
    const EntryKind& kind = expense_kind();
    const std::optional<EntryRowKey> key = numbered_row_key(number);
    if (!key) return false;
    // Moment and memo stay as they were, so the edited entry can still be found by its number and
    // passes read_entries.
    const LedgerEntry changed{moment_of(number), "edited", edited_amount_of(number), memo_of(number)};
    return rewrite_entry(kind, *key, changed).outcome == ChangeOutcome::done;
}

bool delete_numbered_entry_to_bin(int32_t number) {
    const std::optional<EntryRowKey> key = numbered_row_key(number);
    if (!key) return false;
    // Uses the fixed deletion moment because read_bin_entries accepts no other.
    const ChangeResult result = remove_entry(expense_kind(), *key, true, deleted_moment);
    return result.outcome == ChangeOutcome::done && !result.balance_lost;
}

bool restore_numbered_entry(int32_t number) {
    const std::vector<RowKey> keys = numbered_bin_keys({number});
    return keys.size() == 1 && restore_bin_row(keys[0]);
}

// A number that is not in the bin is left out without an error, so callers compare the number of
// keys with the number they asked for.
std::vector<RowKey> numbered_bin_keys(const std::vector<int32_t>& numbers) {
    const EntryKind& kind = expense_kind();
    std::vector<RowKey> keys;
    const LedgerLockWait wait;
    int32_t code = 0;
    if (!open_bin(kind, false, code)) return keys;
    const std::vector<FieldRef> fields = bin_fields(kind);
    for (int32_t number : numbers)
        if (find_numbered(kind, number)) keys.push_back({current_record_cells(fields), 0, record_cursor()});
    close_record_file();
    return keys;
}

bool erase_bin_rows(const std::vector<RowKey>& keys) {
    int32_t code = 0;
    return erase_from_bin(expense_kind(), keys, code) == int32_t(keys.size()) && code == 0;
}

// Erases nothing unless every number was found, so true means that all of them were there and are
// gone.
bool erase_numbered_from_bin(const std::vector<int32_t>& numbers) {
    const std::vector<RowKey> keys = numbered_bin_keys(numbers);
    return keys.size() == numbers.size() && erase_bin_rows(keys);
}

bool restore_bin_row(const RowKey& key) {
    const ChangeResult result = restore_entry(expense_kind(), key);
    return result.outcome == ChangeOutcome::done && !result.balance_lost;
}

bool empty_expense_bin() {
    int32_t code = 0;
    return empty_bin(expense_kind(), code);
}

// `now` is in days like deleted_moment, so deleted_moment + 1 is one day after the deletions.
// trim_bin works on the current file, hence the bin is opened first, under the ledger lock.
bool trim_expense_bin(double now) {
    const EntryKind& kind = expense_kind();
    const LedgerLockWait wait;
    int32_t code = 0;
    if (!open_bin(kind, false, code)) return false;
    const bool trimmed = trim_bin(now);
    close_record_file();
    return trimmed;
}

bool purge_expenses() {
    const LedgerLockWait wait;
    if (!open_record_file(data_file_path(expense_file))) return false;
    const bool purged = purge_deleted_records();
    close_record_file();
    return purged;
}

std::optional<int32_t> raise_balance_by_one() {
    const LedgerLockWait wait;
    if (!open_record_file(data_file_path(balance_file))) return std::nullopt;
    std::optional<int32_t> result;
    int32_t code = 0;
    if (begin_file_change()) {
        const std::optional<int32_t> old_balance = current_balance(code);
        // Each step runs only if the one before it succeeded: no balance is replaced that was not
        // read, or before the file was saved for the change.
        const bool made = old_balance && save_file_for_change() && replace_balance(*old_balance + 1);
        // The change is ended even when a step failed, with `made` telling which it was. The new
        // balance is returned only if the ending succeeded too.
        if (end_file_change(made) && made) result = *old_balance + 1;
    }
    close_record_file();
    return result;
}

// Returns the number of rows, -1 when the file does not open, or -2 when some row is neither empty
// nor a numbered entry as recorded. An edited entry would also give -2.
int32_t fill_numbered_list(const EntryKind& kind) {
    const LedgerLockWait wait;
    if (!open_record_file(data_file_path(kind.record_file))) return -1;
    go_to_first_record();
    int32_t rows = 0;
    bool whole = true;
    read_records(record_count(), {kind.time_field, kind.way_field, kind.amount_field, kind.memo_field},
                 [&](std::span<const TypedValue> values) {
                     ++rows;
                     const Text way = format_value(values[1]), memo = format_value(values[3]);
                     // A record that a purge elsewhere cut off after the count
                     // was read comes out empty in every cell, as the fill
                     // always gave it; a row filled in part would be a fault.
                     const bool empty = way.empty() && memo.empty() && format_value(values[2]) == "0";
                     whole = whole && (empty || (memo.size() > 1 && memo[0] == 'n' && way == "way"));
                 });
    close_record_file();
    return whole ? rows : -2;
}

// Looks at the files without the store, because a writable open would settle what a kill left.
// Call it before read_books_after_writable_open.
bool kill_left_repairs() {
    for (const Text& path : book_files()) {
        if (fs::exists(path + "-journal")) return true;
        const std::string bytes = bytes_of(path);
        // Too short to hold the header fields read below.
        if (bytes.size() < size_t(record_format::descriptors_offset)) continue;
        const size_t start = size_t(record_format::data_start(i32_at(bytes, record_format::field_count_offset)));
        const size_t length = size_t(i32_at(bytes, 24));
        // Records beyond the count, or missing from it, show a write cut short. An expense file
        // counting 3 records should have 404 + 3 * 166 = 902 bytes; with a fourth already written
        // it has 1068.
        if (bytes.size() != start + size_t(i32_at(bytes, record_format::counters_offset)) * length) return true;
    }
    return false;
}

Books read_books_after_writable_open() {
    Books books;
    for (const Text& path : book_files()) {
        const std::string name = fs::path(path).filename().string();
        // Opening for writing lets the store deal with a journal left behind, so this must come
        // before the raw bytes are judged.
        if (!open_record_file(path)) {
            books.sound = false;
            books.problem = name + " does not open: " + std::to_string(store_error_code());
            return books;
        }
        close_record_file();
        // A file byte for byte as one already checked passes again: the
        // purge's kills mostly leave one of its two states.
        static std::set<std::pair<std::string, size_t>> checked;
        const auto state = std::make_pair(name, std::hash<std::string>()(bytes_of(path)));
        if (checked.count(state)) continue;
        std::string output;
        if (!edb_check_passes(path, output)) {
            books.sound = false;
            books.problem = "morvane-edb check " + name + ": " + output;
            return books;
        }
        // Remembered only after passing, so a state that failed is checked again the next time.
        checked.insert(state);
    }
    int32_t income_records = 0;
    read_entries(expense_kind(), books, books.expense_records);
    // Each reader runs only while the books are sound, so `problem` keeps the first fault found.
    if (books.sound) read_entries(income_kind(), books, income_records);
    if (books.sound) read_balance(books);
    if (books.sound) read_bin_entries(expense_kind(), books);
    if (books.sound) read_bin_entries(income_kind(), books);
    return books;
}

void BookTest::SetUp() {
    build_layouts();
    char pattern[] = "/tmp/morvane-books-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    // mkdtemp has by now replaced the X's in `pattern` with the name it created.
    directory_ = pattern;
    set_program_directory(directory_);
    reset_books();
}

void BookTest::TearDown() { fs::remove_all(directory_); }

void BookTest::reset_books() {
    // Clears everything in the directory, so no journal or bin from an earlier case can touch the
    // new books.
    for (const auto& item : fs::directory_iterator(directory_)) fs::remove_all(item.path());
    create_books();
    append_balance(0);
}

// Lists expenses 1 to `count` and puts the next `binned` numbers in the bin. With (4, 1) the list
// holds 1 to 4, the bin holds 5, and the balance is -(2 + 3 + 4 + 5) = -14; binned entries do not
// count in it.
void BookTest::reset_books_with_entries(int32_t count, int32_t binned) {
    for (const auto& item : fs::directory_iterator(directory_)) fs::remove_all(item.path());
    create_books();
    set_sync_writes(false);  // only the changes under test need to wait for the disk
    open_record_file(data_file_path(expense_file));
    int64_t balance = 0;
    for (int32_t n = 1; n <= count; ++n) {
        append_record(values_of(expense_kind(), n));
        balance -= amount_of(n);
    }
    close_record_file();
    if (binned > 0) {
        const EntryKind& kind = expense_kind();
        create_record_file(data_file_path(kind.bin_file), bin_layout(kind));
        open_record_file(data_file_path(kind.bin_file));
        for (int32_t n = count + 1; n <= count + binned; ++n) {
            std::vector<FieldValue> values = values_of(kind, n);
            values.push_back({deleted_field, TypedValue::of_date_time(deleted_moment)});
            append_record(values);
        }
        close_record_file();
    }
    set_sync_writes(true);
    append_balance(static_cast<int32_t>(balance));
}

// Marks places 0, 2, 4 and so on. Marked records keep their places, so the count read once stays
// right. The balance is not adjusted and still includes the marked expenses.
void BookTest::mark_every_other_expense() {
    open_record_file(data_file_path(expense_file));
    const int32_t count = record_count();
    for (int32_t r = 0; r < count; r += 2) {
        go_to_first_record();
        skip_records(r);
        delete_record();
    }
    close_record_file();
}

// `place` counts from 0: after reset_books_with_entries(20, 20), place 2 is expense 23. Until that
// record is dropped, read_bin_entries finds the bin unsound.
void BookTest::mark_expense_bin_record(int32_t place) {
    open_record_file(data_file_path(expense_kind().bin_file));
    go_to_first_record();
    skip_records(place);
    delete_record();
    close_record_file();
}

std::string BookTest::expense_file_bytes() const { return bytes_of(data_file_path(expense_file)); }

// Replaces the whole file past the store; a journal beside it is left as it is.
void BookTest::put_expense_file_bytes(const std::string& bytes) const {
    std::ofstream(data_file_path(expense_file), std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace morvane::testing
