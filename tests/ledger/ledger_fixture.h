// The real main window, offscreen, in a temporary program directory of its
// own, with every message box answered from a script and recorded.
#pragma once

#include <gtest/gtest.h>

#include <Qt>

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/entry_kinds.h"
#include "reports/ledger_entry.h"
#include "ui/test_seam.h"
#include "values/typed_value.h"

class QWidget;

namespace morvane::testing {

// The toolbar's entries by the index click_toolbar takes (the separators
// between them have indexes too).
inline constexpr int toolbar_feedback_page = 0, toolbar_expense_list = 2, toolbar_income_list = 4,
                     toolbar_entry_page = 6, toolbar_copy = 8, toolbar_delete = 10, toolbar_about = 12,
                     toolbar_exit = 14;

// A stored entry, as the record store reads it back.
// Writes the entry into the current record of the kind's open entry file.
void write_entry_fields(const EntryKind& kind, const LedgerEntry& entry);

class LedgerTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Loads the main window (its created handler runs first).
    void start();
    // In a death test's child: work in the parent test's directory, so that
    // the parent can look at what the child left behind.
    void in_shared_directory();
    // Runs `work` in a second copy of the program: a child process whose own
    // main window works on this test's program directory (its list fills and
    // deletions are its own); expects it to end normally.
    void in_other_copy(const std::function<void()>& work);

    // Message boxes: answers given in order (then OK), and every box seen
    // (boxes: dialogs too; box_texts: the message boxes' texts).
    void answer_next(int32_t result) { answers_.push_back(result); }
    const std::vector<ModalRequest>& boxes() const { return boxes_; }
    std::vector<Text> box_texts() const;
    void forget_boxes() { boxes_.clear(); }
    // Work done in the next dialog (the edit dialog, the recycle bin) while
    // it is open, before it is closed; a dialog without work closes at once.
    void in_next_dialog(std::function<void()> work) { dialog_work_.push_back(std::move(work)); }
    // Dialogs that opened, in order.
    const std::vector<WindowId>& dialogs() const { return dialogs_; }

    // Real Qt widgets: a button click, a toolbar entry, typed or pasted text.
    void click(const char* button);
    void click(const Widget& button);
    void click_toolbar(int index);
    void set_text(const char* box, const Text& text);
    Text text_of(const char* widget);
    bool visible(const char* widget);
    void double_click(const char* box);
    // A key as the user presses it: through the window system into the
    // window of `target` (focused first), so that shortcuts see it.
    void press_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers = {});
    // Picks a ComboBox item as the user would (the event is queued, then run).
    void pick(const char* combo, int index);
    std::vector<Text> combo_items(const char* combo);
    std::vector<std::vector<Text>> list_rows(const char* list);
    void select_row(const char* list, int row);
    void process_events();

    // Files of the program directory.
    Text path(std::string_view name) const;
    std::string file_bytes(std::string_view name) const;
    void write_file(std::string_view name, std::string_view bytes) const;
    bool exists(std::string_view name) const;
    std::vector<std::string> directory_names() const;

    // Record files made and read through the store, as the ledger does.
    void create_entry_file(const EntryKind& kind) const;
    void add_stored_entry(const EntryKind& kind, const LedgerEntry& entry) const;
    void create_balance_file(std::optional<int32_t> balance) const;
    std::vector<LedgerEntry> stored_entries(const EntryKind& kind) const;
    // A recycle bin record: the entry, then its deletion moment.
    struct BinRecord {
        LedgerEntry entry;
        DateTime deleted_at = 0;
    };
    void create_bin_file(const EntryKind& kind, const std::vector<BinRecord>& records) const;
    std::vector<BinRecord> stored_bin(const EntryKind& kind) const;
    // The records of ye.edb (the balance is its only one).
    std::vector<int32_t> stored_balances() const;

    // A ready ledger: all seven files present, the window loaded.
    void start_configured();
    // A ready ledger whose entry file of the kind holds the entries, with
    // their balance; the window loaded.
    void start_with_entries(const EntryKind& kind, const std::vector<LedgerEntry>& entries);
    // Shows the kind's list page (the toolbar rebuilds the list).
    void show_list(const EntryKind& kind);
    // Chooses an entry of a ListView's context menu on the row, as the user would.
    void choose_in_menu(const char* list, int row, const Text& entry);
    // Records an entry through the entry page's form and button.
    void record(const EntryKind& kind, const Text& way, const Text& amount, const Text& memo = Text());

    std::string directory_;

private:
    std::deque<int32_t> answers_;
    std::deque<std::function<void()>> dialog_work_;
    std::vector<WindowId> dialogs_;
    std::vector<ModalRequest> boxes_;
};

// The seven files as a first run writes them, except the creation moment.
std::string fresh_entry_file_bytes(const char* time, const char* way, const char* amount, const char* memo);
std::string fresh_balance_file_bytes();
// Bytes 8..15 of a record file (its creation moment) replaced by zeros.
std::string without_creation_moment(std::string bytes);

}  // namespace morvane::testing
