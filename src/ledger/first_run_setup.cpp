#include "ledger/first_run_setup.h"

#include "ledger/balance.h"
#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "store/record_store.h"
#include "ui/windows.h"
#include "values/text_file.h"

namespace morvane {
namespace {

bool data_file_exists(std::string_view name) { return file_exists(data_file_path(name)); }

void create_if_missing(std::string_view name, std::span<const FieldInf> layout) {
    if (!data_file_exists(name)) create_record_file(data_file_path(name), layout);
}

bool any_data_file_missing() {
    for (std::string_view name : {expense_file, income_file, balance_file})
        if (!data_file_exists(name)) return true;
    for (std::string_view preset : preset_files)
        if (!data_file_exists(preset)) return true;
    return false;
}

// The balance file holds one record with the entries' balance.
void rebuild_balance_file() {
    const int32_t balance = balance_from_entries();
    if (!create_record_file(data_file_path(balance_file), balance_layout())) return;
    if (!open_record_file(data_file_path(balance_file))) return;
    append_record({{balance_field, TypedValue::of_integer(balance)}});  // whole or not at all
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
    const bool had_entries = data_file_exists(expense_file) || data_file_exists(income_file);
    const bool had_balance = data_file_exists(balance_file);

    create_if_missing(expense_file, expense_layout());
    create_if_missing(income_file, income_layout());
    if (!had_balance) {
        if (had_entries)
            rebuild_balance_file();
        else
            create_record_file(data_file_path(balance_file), balance_layout());
    }
    for (std::string_view preset : preset_files)
        if (!data_file_exists(preset)) write_whole_file(data_file_path(preset), {fresh_preset_content});
    return FirstRunOutcome::ready;
}

}  // namespace morvane
