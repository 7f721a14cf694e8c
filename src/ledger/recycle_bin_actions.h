// The "最近删除" window: the deleted entries of the kind on show, newest
// first, and what can be done with them.
#pragma once

namespace morvane {

// On the expense or income page ("最近删除…" in the list's menu, Ctrl+R).
void open_recycle_bin();

// The window's handlers.
void on_recycle_bin_created();
void restore_deleted_entries();
void erase_deleted_entries();
void empty_recycle_bin();

}  // namespace morvane
