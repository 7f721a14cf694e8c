// Finding entries in a list: the find bar that Ctrl+F or the context menu
// opens over the bottom rows of the list on show ("查找：" text, "期间："
// period, "统计…", "导出…"), the totals line of the shown rows in the strip
// under the list, and the sort by a click on a column header. Esc in the bar
// closes it and clears its filters; a sort stays until the program ends, and
// both stay across rebuilds of the list.
#pragma once

#include <vector>

#include "ledger/entry_kinds.h"
#include "reports/ledger_entry.h"

class QWidget;

namespace morvane {

// Once, after the main window is built: the bars (hidden), the totals lines
// and the clickable headers of both lists.
void install_list_finders();

// Opens the bar of the kind's list and puts the focus in its search box.
void open_find_bar(const EntryKind& kind);
// Ctrl+F: the bar of the list on show; nothing on the other pages.
void open_find_bar_on_show();
// Closes the bar, clearing its search and period.
void close_find_bar(const EntryKind& kind);

// The bar of a kind, for tests and for buttons others add to it; null before
// install_list_finders.
QWidget* find_bar(const EntryKind& kind);

// The entries the list shows, in their shown order.
std::vector<LedgerEntry> shown_entries(const EntryKind& kind);

}  // namespace morvane
