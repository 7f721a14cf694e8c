#include "ledger/first_run_setup.h"

#include <optional>

#include "ledger/balance.h"
#include "ledger/book_changes.h"
#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "store/record_store.h"
#include "ui/windows.h"
#include "values/text_file.h"

namespace morvane {
namespace {

bool data_file_exists(std::string_view name) { return file_exists(data_file_path(name)); }

// Each file appears whole or not at all, so that a start killed half-way
// leaves nothing the next start would refuse or misread; and only where
// none is, so that a second copy starting at the same moment never replaces
// a file the first one has already written into.
void create_if_missing(std::string_view name, std::span<const FieldInf> layout) {
    if (!data_file_exists(name)) create_record_file(data_file_path(name), layout, ExistingFile::keep);
}

void create_preset_if_missing(std::string_view name) {
    if (!data_file_exists(name)) put_whole_file(data_file_path(name), {fresh_preset_content}, ExistingFile::keep);
}

bool any_data_file_missing() {
    for (std::string_view name : {expense_file, income_file, balance_file})
        if (!data_file_exists(name)) return true;
    for (std::string_view preset : preset_files)
        if (!data_file_exists(preset)) return true;
    return false;
}

// The next record id of a balance file that holds no record; nothing when
// it holds one or cannot be read.
std::optional<int32_t> next_id_of_empty_balance_file() {
    if (!open_record_file(data_file_path(balance_file))) return std::nullopt;
    RecordFileInfo info;
    const bool empty = record_file_info(info) && info.header.record_count == 0;
    close_record_file();
    return empty ? std::optional<int32_t>(info.header.next_record_id) : std::nullopt;
}

// A balance file without a record beside stored entries has lost the
// balance: its file was lost and made anew, or the start that was restoring
// it was killed. The entries' balance becomes its one record, unless another
// copy of the program has written a balance meanwhile (then the id it was
// to get is taken, and nothing is written).
void restore_lost_balance() {
    const LedgerLockWait wait;
    const std::optional<int32_t> next_id = next_id_of_empty_balance_file();
    if (!next_id) return;
    const std::optional<int32_t> balance = balance_from_entries();
    if (!balance || !open_record_file(data_file_path(balance_file))) return;
    append_record({{balance_field, TypedValue::of_integer(*balance)}}, *next_id);  // whole or not at all
    close_record_file();
}

}  // namespace

FirstRunOutcome first_run_setup() {
    if (!data_file_exists(expense_file)) {
        const int32_t answer = message_box("您是第一次使用本软件，请点击确定初始化数据库",
                                           message_flags::confirmation, "初始化");
        if (answer == message_result::cancel) return FirstRunOutcome::cancelled;
    }
    if (any_data_file_missing() && !data_folder_writable()) {
        message_box(Text("无法创建数据文件，") + unwritable_folder_text(), message_flags::information, "提示");
        return FirstRunOutcome::unwritable;
    }
    create_if_missing(expense_file, expense_layout());
    create_if_missing(income_file, income_layout());
    create_if_missing(balance_file, balance_layout());
    for (std::string_view preset : preset_files) create_preset_if_missing(preset);
    restore_lost_balance();
    return FirstRunOutcome::ready;
}

}  // namespace morvane
