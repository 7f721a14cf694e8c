#include "ledger/balance.h"

#include <algorithm>
#include <limits>

#include "ledger/amounts.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/entry_kinds.h"
#include "ledger/prompts.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "values/text_form.h"

namespace morvane {
namespace {

constexpr const char* balance_label = "标签余额";

void write_balance_line(const Text& number_text) {
    write_text(main_widget(balance_label), Text("余额：") + number_text);
}

// True when the current file has the named field, compared as the store
// compares names. Reading a field the file lacks is a fatal error, and a
// foreign file must not end the program at every start.
bool current_file_has_field(const char* name) {
    RecordFileInfo info;
    if (!record_file_info(info)) return false;
    return std::any_of(info.fields.begin(), info.fields.end(),
                       [name](const FieldDescriptor& field) { return equal_ignoring_case(field.name(), name); });
}

// The live entries' amounts and the records counted (marked ones too);
// nothing when the file, or any live record's id or amount, cannot be read. A file of some other layout holds
// no entries.
struct EntryTotals {
    int64_t sum = 0;
    int32_t records = 0;
};

std::optional<EntryTotals> totals_of(const EntryKind& kind) {
    if (!open_record_file(data_file_path(kind.record_file))) return std::nullopt;
    std::optional<EntryTotals> totals = EntryTotals{};
    if (current_file_has_field(kind.amount_field)) {
        totals->records = record_count();
        go_to_first_record();
        for (int32_t i = 0; totals && i < totals->records; ++i) {
            const int32_t id = current_record_id();
            if (id == 0) totals.reset();  // the record could not be read
            else if (id > 0) {
                const TypedValue amount = read_field(kind.amount_field);
                // An amount that could not be read would count as 0.
                if (store_error_code() != 0) totals.reset();
                else totals->sum += static_cast<int64_t>(number_of(amount));
            }
            skip_records(1);
        }
    }
    close_record_file();
    return totals;
}

}  // namespace

std::optional<int32_t> current_balance(int32_t& store_code) {
    const int32_t count = record_count();
    if (store_error_code() != 0) {
        store_code = store_error_code();
        return std::nullopt;
    }
    if (count == 0) return 0;
    go_to_first_record();
    const TypedValue value = read_field(balance_field);
    if (store_error_code() != 0) {
        store_code = store_error_code();
        return std::nullopt;
    }
    return static_cast<int32_t>(number_of(value));
}

bool replace_balance(int32_t value) {
    const int32_t old_count = record_count();
    if (!add_blank_record()) return false;
    if (!write_field(balance_field, TypedValue::of_integer(value))) return false;
    go_to_first_record();
    for (int32_t i = 0; i < old_count; ++i) {
        if (!delete_record()) return false;
        skip_records(1);
    }
    return old_count == 0 || purge_deleted_records();
}

std::optional<int32_t> read_stored_balance(int32_t& store_code) {
    const LedgerLockWait wait;
    if (!open_record_file(data_file_path(balance_file))) {
        store_code = store_error_code();
        return std::nullopt;
    }
    std::optional<int32_t> balance = current_balance(store_code);
    close_record_file();
    return balance;
}

void show_balance() {
    const LedgerLockWait wait;
    if (!open_record_file_to_read(data_file_path(balance_file))) {
        const int32_t code = store_error_code();
        write_balance_line(Text());
        tell(Text("无法读取余额文件 ye.edb：") + data_failure_text(code));
        return;
    }
    go_to_first_record();
    write_balance_line(format_value(read_field(balance_field)));
    close_record_file();
}

void write_balance_line(int32_t balance) { write_balance_line(format_value(TypedValue::of_integer(balance))); }

std::optional<int32_t> balance_from_entries() {
    const LedgerLockWait wait;
    const std::optional<EntryTotals> income = totals_of(income_kind());
    const std::optional<EntryTotals> expenses = totals_of(expense_kind());
    if (!income || !expenses || income->records + expenses->records == 0) return std::nullopt;
    return static_cast<int32_t>(std::clamp<int64_t>(income->sum - expenses->sum, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace morvane
