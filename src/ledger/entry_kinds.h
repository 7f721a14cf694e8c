// The two kinds of entry, income and expense: one set of names each for the
// one algorithm that records, lists, copies and deletes them.
#pragma once

#include <cstdint>
#include <string_view>

#include "reports/ledger_entry.h"

namespace morvane {

struct EntryKind {
    std::string_view record_file;  // zrgl.edb / zcgl.edb
    const char* time_field;
    const char* way_field;
    const char* amount_field;
    const char* memo_field;
    const char* way_box;      // the custom edit boxes the form reads
    const char* amount_box;
    const char* memo_box;
    const char* way_combo;
    const char* amount_combo;
    const char* list;         // the ListView of the kind
    int32_t list_page;        // the page of 高级选择夹1 that shows it
    const char* success_message;
    const char* log_prefix;
    const char* copy_needs_row;  // the message of a copy without a selected row
    const char* name;         // 支入 / 支出, for the ledger's own messages
    // +1: an entry raises the balance (income); -1: lowers it (expense).
    int32_t balance_sign;
    std::string_view bin_file;  // zrgl.del.edb / zcgl.del.edb
    const char* time_box;       // the "时间" field of the entry form
    const char* edit_title;     // 修改支入 / 修改支出
    const char* bin_title;      // 最近删除的支入 / 最近删除的支出
    const char* export_file_name;     // the name a CSV export of the list suggests
    // Whether the totals line of the list's find bar gives a daily average:
    // what a household spends a day means something, what it earns a day not.
    bool totals_show_daily_average;

    EntryFieldNames fields() const { return {time_field, way_field, amount_field, memo_field}; }
};

// The field of a recycle bin record that holds its deletion moment, after
// the four fields of the entry.
inline constexpr const char* deleted_field = "删除时间";

const EntryKind& income_kind();
const EntryKind& expense_kind();

}  // namespace morvane
