/*
 * Fills in one constant table of names and settings per kind of entry, which the shared list,
 * search and recording code reads through an EntryKind reference. Each table is built on the first
 * call of its function and stays in place until the program ends, so references to it can be kept.
 */
#include "ledger/entry_kinds.h"

#include "ledger/data_files.h"

namespace morvane {

const EntryKind& income_kind() {
    // The initializers must follow the declaration order in EntryKind; a member left out still
    // compiles, as a null pointer or a zero balance_sign.
    static const EntryKind kind{
        .record_file = income_file,
        .time_field = "支入时间",
        .way_field = "支入方式",
        .amount_field = "支入金额",
        .memo_field = "支入备注",
        .way_box = "编辑框支入方式自定义",
        .amount_box = "编辑框支入金额自定义",
        .memo_box = "编辑框支入备注",
        .way_combo = "组合框1",
        .amount_combo = "组合框2",
        .list = "超级列表支入",
        .list_page = 3,
        .success_message = "成功新增支入",
        .log_prefix = "支入—",
        .copy_needs_row = "请选择要复制的支入文本！",
        .name = "支入",
        .balance_sign = 1,
        .bin_file = income_bin_file,
        .time_box = "编辑框支入时间",
        .edit_title = "修改支入",
        .bin_title = "最近删除的支入",
        .export_file_name = "支入明细.csv",
        .totals_show_daily_average = false,
    };
    return kind;
}

// Callers must pass this reference on, not a copy: carry_other_list compares addresses, and would
// take a copied expense kind for income.
const EntryKind& expense_kind() {
    // record_file must differ from the income one, since listed_mark keys each list's mark by it.
    static const EntryKind kind{
        .record_file = expense_file,
        .time_field = "支出时间",
        .way_field = "支出方式",
        .amount_field = "支出金额",
        .memo_field = "支出备注",
        .way_box = "编辑框支出方式自定义",
        .amount_box = "编辑框支出金额自定义",
        .memo_box = "编辑框支出备注",
        .way_combo = "组合框3",
        .amount_combo = "组合框4",
        .list = "超级列表支出",
        .list_page = 2,
        .success_message = "成功新增支出",
        .log_prefix = "支出—",
        .copy_needs_row = "请选择要复制的支出文本！",
        .name = "支出",
        .balance_sign = -1,
        .bin_file = expense_bin_file,
        .time_box = "编辑框支出时间",
        .edit_title = "修改支出",
        .bin_title = "最近删除的支出",
        .export_file_name = "支出明细.csv",
        .totals_show_daily_average = true,
    };
    return kind;
}

}  // namespace morvane
