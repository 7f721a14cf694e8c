/*
 * Writes ledger entries as UTF-8 CSV, one kind alone or both merged by time. Both forms start with
 * a byte order mark and a header, and take their rows from entry_cells, whose column order the
 * headers must match.
 */
#include "reports/entry_export.h"

#include <algorithm>
#include <vector>

#include "reports/csv.h"
#include "values/date_time.h"
#include "values/gbk.h"

namespace morvane {
namespace {

constexpr std::string_view byte_order_mark = "\xEF\xBB\xBF";

std::vector<std::string> entry_cells(const LedgerEntry& entry) {
    // The amount skips spreadsheet_text, so that -5 stays a number instead of becoming '-5.
    return {format_iso_date_time(entry.moment), spreadsheet_text(gbk_to_utf8(entry.way)),
            std::to_string(entry.amount), spreadsheet_text(gbk_to_utf8(entry.memo))};
}

}  // namespace

std::string entries_csv(std::span<const LedgerEntry> entries, const EntryFieldNames& header) {
    std::string csv(byte_order_mark);
    csv += csv_line({gbk_to_utf8(header.time), gbk_to_utf8(header.way), gbk_to_utf8(header.amount),
                     gbk_to_utf8(header.memo)});
    for (const LedgerEntry& entry : entries) csv += csv_line(entry_cells(entry));
    return csv;
}

std::string both_kinds_csv(std::span<const LedgerEntry> expenses, std::span<const LedgerEntry> incomes) {
    struct Row {
        // Points into the caller's span, so rows must not outlive the call.
        const LedgerEntry* entry;
        const char* kind;
    };
    std::vector<Row> rows;
    rows.reserve(expenses.size() + incomes.size());
    for (const LedgerEntry& entry : expenses) rows.push_back({&entry, "支出"});
    for (const LedgerEntry& entry : incomes) rows.push_back({&entry, "支入"});
    // Stable: at equal moments expenses stay before incomes, and each kind keeps its given order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return a.entry->moment < b.entry->moment; });

    std::string csv(byte_order_mark);
    csv += csv_line({gbk_to_utf8("类型"), gbk_to_utf8("时间"), gbk_to_utf8("方式"), gbk_to_utf8("金额"),
                     gbk_to_utf8("备注")});
    for (const Row& row : rows) {
        std::vector<std::string> cells = entry_cells(*row.entry);
        // Goes in front, under the 类型 header.
        cells.insert(cells.begin(), gbk_to_utf8(row.kind));
        csv += csv_line(cells);
    }
    return csv;
}

}  // namespace morvane
