/*
 * Prepares the program when the main window is created, and ties the handler names to their
 * functions. The created handler works in a fixed order: backup, removal of leftover temporary
 * files, first-run setup, look and balance, while the preset lists and list extras wait until the
 * window is complete. Registration wraps each function in a small lambda, which passes on the
 * event's argument or source only where the function takes one.
 */
#include "ledger/ledger_handlers.h"

#include "feedback/feedback_page.h"
#include "ledger/balance.h"
#include "ledger/data_backup.h"
#include "ledger/data_files.h"
#include "ledger/entry_edit.h"
#include "ledger/entry_lists.h"
#include "ledger/recycle_bin_actions.h"
#include "ledger/first_run_setup.h"
#include "ledger/ledger_extras.h"
#include "ledger/navigation.h"
#include "ledger/preset_lists.h"
#include "ledger/program_exit.h"
#include "ledger/recording.h"
#include "ui/handlers.h"
#include "ui/properties.h"
#include "ui/windows.h"
#include "values/date_time.h"

namespace morvane {

void on_main_created() {
    // Before anything can write to the books.
    back_up_data_files_telling(current_date_time());
    // Done before the setup, so this cleanup is over by the time the setup creates files of its
    // own.
    remove_left_temporary_data_files();
    const FirstRunOutcome setup = first_run_setup();
    // Declining the first-run question is an ordinary end, hence exit code 0; the setup has
    // created no data file at that point.
    if (setup == FirstRunOutcome::cancelled) end_program(0);
    switch_on_themed_look();
    // Both widgets are hidden before show_balance runs, so these writes cannot undo anything it
    // does to them.
    write_bool(main_widget("画板历史记录"), prop::visible, false);
    write_bool(main_widget("标签余额"), prop::visible, false);
    // A folder that cannot be written has been named already; no second box about the balance file.
    if (setup != FirstRunOutcome::unwritable) show_balance();
    // The preset lists fill the entry page and the extras serve the list
    // pages, none of which the first paint shows.
    when_window_complete(WindowId::main, [] {
        load_preset_lists();
        // Creates the finders. Code that needs one earlier goes through finder_of, which completes
        // the window first.
        install_ledger_extras();
    });
}

// The strings are the link between a form's bindings and the code: renaming one here without its
// binding breaks the connection, and the compiler cannot notice.
void register_ledger_handlers() {
    register_handler("on_main_created", [](const EventInfo&) { on_main_created(); });
    register_handler("on_toolbar_button", [](const EventInfo& info) { on_toolbar_button(info.argument); });
    register_handler("on_page_changed", [](const EventInfo&) { on_page_changed(); });
    register_handler("on_ticker_tick", [](const EventInfo&) { on_ticker_tick(); });
    register_handler("on_clock_tick", [](const EventInfo&) { on_clock_tick(); });
    register_handler("record_income", [](const EventInfo&) { record_income(); });
    register_handler("record_expense", [](const EventInfo&) { record_expense(); });
    register_handler("save_preset_lists", [](const EventInfo&) { save_preset_lists(); });
    register_handler("select_preset", [](const EventInfo& info) { select_preset(info.source); });
    register_handler("edit_preset_list", [](const EventInfo& info) { edit_preset_list(info.source); });
    register_handler("edit_selected_entry", [](const EventInfo&) { edit_selected_entry(); });
    register_handler("on_edit_entry_created", [](const EventInfo&) { on_edit_entry_created(); });
    register_handler("confirm_entry_edit", [](const EventInfo&) { confirm_entry_edit(); });
    register_handler("cancel_entry_edit", [](const EventInfo&) { cancel_entry_edit(); });
    register_handler("open_recycle_bin", [](const EventInfo&) { open_recycle_bin(); });
    register_handler("on_recycle_bin_created", [](const EventInfo&) { on_recycle_bin_created(); });
    register_handler("restore_deleted_entries", [](const EventInfo&) { restore_deleted_entries(); });
    register_handler("erase_deleted_entries", [](const EventInfo&) { erase_deleted_entries(); });
    register_handler("empty_recycle_bin", [](const EventInfo&) { empty_recycle_bin(); });
    // The feedback page registers its own names, so one call of this function covers the ledger
    // and that page.
    register_feedback_handlers();
}

}  // namespace morvane
