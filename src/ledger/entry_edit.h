// Editing a listed entry in its dialog ("修改支出" / "修改支入").
#pragma once

namespace morvane {

// On the expense or income page: opens the dialog on the entry of the
// selected row (double-click, Enter, F2 or "修改…" in the list's menu).
void edit_selected_entry();

// The dialog's handlers: filling it, 确定 and 取消.
void on_edit_entry_created();
void confirm_entry_edit();
void cancel_entry_edit();

}  // namespace morvane
