#include "ledger/recording.h"

#include "ledger/amounts.h"
#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/entry_lists.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/text_guard.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane {
namespace {

constexpr const char* prompt_caption = "提示";

void tell(const Text& text) { message_box(text, message_flags::information, prompt_caption); }

Text form_text(const char* box) { return read_text(main_widget(box)); }

// Writes the four fields of the new current record; false at the first failure.
bool write_entry_fields(const EntryKind& kind, int32_t amount) {
    if (!write_field(kind.time_field, TypedValue::of_date_time(current_date_time()))) return false;
    if (!write_field(kind.way_field, TypedValue::of_text(form_text(kind.way_box)))) return false;
    if (!write_field(kind.amount_field, TypedValue::of_integer(amount))) return false;
    const Text memo = form_text(kind.memo_box);
    return write_field(kind.memo_field, TypedValue::of_text(memo.empty() ? Text("无") : form_text(kind.memo_box)));
}

// Stores the entry and leaves its file open and current. On a failure nothing
// stays behind: a half-written record is removed, the file closed, and the
// store's code given back.
bool store_entry(const EntryKind& kind, int32_t amount, int32_t& store_code) {
    if (!open_record_file(data_file_path(kind.record_file))) {
        store_code = store_error_code();
        return false;
    }
    if (!add_blank_record()) {
        store_code = store_error_code();
        close_record_file();
        return false;
    }
    if (!write_entry_fields(kind, amount)) {
        store_code = store_error_code();
        if (delete_record()) purge_deleted_records();
        close_record_file();
        return false;
    }
    return true;
}

Text log_line(const EntryKind& kind) {
    Text line = kind.log_prefix;
    line += format_date_time(current_date_time());
    line += '_';
    line += form_text(kind.way_box);
    line += '_';
    line += form_text(kind.amount_box);
    line += '_';
    line += form_text(kind.memo_box);
    line += "\r\n";
    return line;
}

void reset_form(const EntryKind& kind) {
    write_integer(main_widget(kind.way_combo), prop::current_item, -1);
    write_integer(main_widget(kind.amount_combo), prop::current_item, -1);
    write_text(main_widget(kind.memo_box), Text());
    write_text(main_widget(kind.amount_box), Text());
    write_text(main_widget(kind.way_box), Text());
}

// Refuses, before anything is stored, an entry whose amount or new balance
// would not fit the 32-bit fields. An unreadable balance is no reason to
// refuse: the entry is stored and the failed update reported afterwards.
bool entry_fits(const EntryKind& kind, std::optional<int32_t> amount) {
    if (!amount) {
        tell(Text("金额超出可记录的范围，未新增") + kind.name);
        return false;
    }
    int32_t store_code = 0;
    const std::optional<int32_t> old_balance = read_stored_balance(store_code);
    if (old_balance && !balance_after(*old_balance, *amount, kind.balance_sign)) {
        tell(Text("新的余额将超出可记录的范围，未新增") + kind.name);
        return false;
    }
    return true;
}

}  // namespace

void record_entry(const EntryKind& kind) {
    if (!box_texts_fit_gbk({main_widget(kind.way_box), main_widget(kind.amount_box), main_widget(kind.memo_box)},
                           prompt_caption)) {
        return;
    }
    const std::optional<int32_t> amount = whole_amount(form_text(kind.amount_box));
    if (!entry_fits(kind, amount)) return;

    int32_t store_code = 0;
    if (!store_entry(kind, *amount, store_code)) {
        tell(Text("未能新增") + kind.name + "：" + data_failure_text(store_code));
        return;
    }
    tell(kind.success_message);
    fill_entry_list_after_recording(kind);  // from the still-open file, which it closes
    close_record_file();    // nothing is current by now: does nothing
    edit_append_text(main_widget("编辑框当前操作"), log_line(kind));

    const BalanceUpdate update = change_balance(*amount, kind.balance_sign);
    if (update.outcome != BalanceUpdate::Outcome::done) tell(balance_failure_text(update));
    reset_form(kind);
}

void record_income() { record_entry(income_kind()); }
void record_expense() { record_entry(expense_kind()); }

}  // namespace morvane
