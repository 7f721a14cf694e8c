/*
 * Runs the ledger's main window against a temporary directory of its own and lets a test drive it
 * as a user would, then read back what reached the files. A test first lays down data files, then
 * loads the window, works its widgets, and compares the stored records or raw bytes. Modal
 * requests never wait for a person: a responder records each one and replies from the queues the
 * test filled. The record helpers share the store's one open file and current record, so each
 * opens, works and closes before another may start. The functions at the end build the expected
 * bytes of newly made record files.
 */
#include "ledger_fixture.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>
#include <QWidget>
#include <QMenu>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "store/record_store.h"
#include "ui/handlers.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/program_directory.h"
#include "values/text_form.h"

namespace morvane::testing {
namespace fs = std::filesystem;

// The directory is made before anything else because every path the fixture builds starts with it;
// a failed mkdtemp ends the setup there.
void LedgerTest::SetUp() {
    // mkdtemp writes the final name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/ledger_test_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    directory_ = pattern;
    // A death test's child (run afresh by the threadsafe style) keeps the
    // parent's directory in the environment.
    if (GTEST_FLAG_GET(internal_run_death_test).empty()) setenv("LEDGER_TEST_SHARED_DIRECTORY", directory_.c_str(), 1);
    set_program_directory(directory_);
    // Each request is recorded before it is answered, so work run inside a dialog already finds
    // that dialog in boxes_ and dialogs_.
    set_modal_responder([this](const ModalRequest& request) -> std::optional<int32_t> {
        boxes_.push_back(request);
        if (request.kind == ModalRequest::Kind::dialog) {
            dialogs_.push_back(request.window);
            if (!dialog_work_.empty()) {
                // The work leaves the queue before it runs. If it opens a further dialog, that
                // nested request takes the next item instead of starting the same one again.
                std::function<void()> work = std::move(dialog_work_.front());
                dialog_work_.pop_front();
                work();
            }
            // A dialog gets 0 without touching answers_, so the queued answers stay for the other
            // kinds of request.
            return 0;
        }
        // With no answer queued the reply is 0; a test queues answers only where another value
        // matters.
        if (answers_.empty()) return 0;
        const int32_t answer = answers_.front();
        answers_.pop_front();
        return answer;
    });
    build_layouts();
    register_ledger_handlers();
}

// The window goes first, while the responder, handlers and layouts it may still use are in place;
// only then are those taken down, and the directory last.
void LedgerTest::TearDown() {
    if (is_window_loaded(WindowId::main)) {
        destroy_window(WindowId::main);
        // Destruction may finish only through later events, so the loop is turned until the window
        // is gone. At 100 turns of about 10 ms each, it gives up after roughly a second rather
        // than hang.
        for (int i = 0; i < 100 && is_window_loaded(WindowId::main); ++i) process_events();
    }
    process_events();
    set_modal_responder({});
    reset_handlers();
    release_layouts();
    // With an error code given, remove_all reports a failure there instead of throwing out of the
    // teardown.
    std::error_code ignored;
    fs::remove_all(directory_, ignored);
}

// Needs the environment variable set: SetUp does so in the parent, and the death test's child
// inherits it.
void LedgerTest::in_shared_directory() {
    directory_ = std::getenv("LEDGER_TEST_SHARED_DIRECTORY");
    set_program_directory(directory_);
}

// Runs the work in a second process on the parent's files. The child leaves through _Exit, so its
// TearDown never runs and the shared directory survives for the parent. Failures inside the child
// are not seen by the parent, hence the exit status: 1 after any failed check, which makes the
// expectation of 0 fail here.
void LedgerTest::in_other_copy(const std::function<void()>& work) {
    EXPECT_EXIT(
        {
            // The child ran this test from its start in a directory of its own.
            std::error_code ignored;
            fs::remove_all(directory_, ignored);
            in_shared_directory();
            work();
            std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
}

void LedgerTest::press_key(QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
    QWidget* top = target->window();
    if (target != top) target->setFocus();
    top->activateWindow();
    (void)QTest::qWaitForWindowActive(top, 1000);
    // The key is sent to the window, not to the widget, so it passes through Qt's shortcut
    // handling and focus as a typed key does. That is why focus and activation come first.
    QTest::keyClick(top->windowHandle(), key, modifiers);
}

void LedgerTest::start() { ASSERT_TRUE(load_window(WindowId::main)); }

// Keeps the order in which the boxes appeared and leaves dialogs out.
std::vector<Text> LedgerTest::box_texts() const {
    std::vector<Text> texts;
    for (const ModalRequest& box : boxes_)
        if (box.kind == ModalRequest::Kind::message_box) texts.push_back(box.text);
    return texts;
}

void LedgerTest::process_events() {
    // processEvents alone does not carry out deleteLater requests made outside a running event
    // loop, so they are delivered explicitly, for every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void LedgerTest::click(const char* button) { click(main_widget(button)); }

void LedgerTest::click(const Widget& button) {
    auto* widget = qobject_cast<QAbstractButton*>(qt_widget(button));
    ASSERT_NE(widget, nullptr) << button.form_name;
    // Qt's click() does nothing on a disabled button, so a test can click one to show that it has
    // no effect.
    widget->click();
}

void LedgerTest::click_toolbar(int index) {
    auto* bar = qobject_cast<QToolBar*>(qt_widget(main_widget("工具条1")));
    ASSERT_NE(bar, nullptr);
    for (QAction* action : bar->actions()) {
        // Entries are matched by the number stored in their data, not by position. Separators must
        // be skipped: one without data reads as 0 and would be taken for entry 0.
        if (!action->isSeparator() && action->data().toInt() == index) {
            action->trigger();
            return;
        }
    }
    FAIL() << "no toolbar entry " << index;
}

void LedgerTest::set_text(const char* box, const Text& text) { write_text(main_widget(box), text); }
Text LedgerTest::text_of(const char* widget) { return read_text(main_widget(widget)); }
bool LedgerTest::visible(const char* widget) { return read_bool(main_widget(widget), prop::visible); }

void LedgerTest::double_click(const char* box) {
    QWidget* widget = qt_widget(main_widget(box));
    ASSERT_NE(widget, nullptr) << box;
    // A multi-line box takes the mouse in its viewport.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) widget = area->viewport();
    QTest::mouseDClick(widget, Qt::LeftButton);
}

void LedgerTest::pick(const char* combo, int index) {
    auto* box = qobject_cast<QComboBox*>(qt_widget(main_widget(combo)));
    ASSERT_NE(box, nullptr) << combo;
    box->setCurrentIndex(index);
    // setCurrentIndex does not emit activated, which Qt keeps for a user's choice, so it is
    // emitted by hand; this also covers picking the index already current.
    emit box->activated(index);
    process_events();
}

std::vector<Text> LedgerTest::combo_items(const char* combo) {
    std::vector<Text> items;
    const Widget box = main_widget(combo);
    for (int32_t i = 0; i < combo_item_count(box); ++i) items.push_back(combo_item_text(box, i));
    return items;
}

std::vector<std::vector<Text>> LedgerTest::list_rows(const char* list) {
    std::vector<std::vector<Text>> rows;
    const Widget view = main_widget(list);
    for (int32_t r = 0; r < list_row_count(view); ++r) {
        std::vector<Text> row;
        // Exactly four columns are read from each row, whichever list is asked for.
        for (int32_t c = 0; c < 4; ++c) row.push_back(list_cell_text(view, r, c));
        rows.push_back(row);
    }
    return rows;
}

void LedgerTest::select_row(const char* list, int row) {
    process_events();  // the rows reach the view in a batch
    auto* view = qobject_cast<QAbstractItemView*>(qt_widget(main_widget(list)));
    ASSERT_NE(view, nullptr) << list;
    view->setCurrentIndex(view->model()->index(row, 0));  // as a click on the row does
}

Text LedgerTest::path(std::string_view name) const { return directory_ + "/" + std::string(name); }

// A file that cannot be opened gives an empty string, the same as an empty file; use exists() to
// tell them apart.
std::string LedgerTest::file_bytes(std::string_view name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void LedgerTest::write_file(std::string_view name, std::string_view bytes) const {
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool LedgerTest::exists(std::string_view name) const { return fs::exists(path(name)); }

// The names come in no particular order, so sort them before comparing with a list.
std::vector<std::string> LedgerTest::directory_names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(directory_)) names.push_back(entry.path().filename().string());
    return names;
}

void LedgerTest::create_entry_file(const EntryKind& kind) const {
    const auto layout = kind.balance_sign > 0 ? income_layout() : expense_layout();
    ASSERT_TRUE(create_record_file(path(kind.record_file), layout));
}

void LedgerTest::add_stored_entry(const EntryKind& kind, const LedgerEntry& entry) const {
    ASSERT_TRUE(open_record_file(path(kind.record_file)));
    ASSERT_TRUE(add_blank_record());
    write_entry_fields(kind, entry);
    close_record_file();
}

// Writes into the store's current record, so the caller must have opened the file and added or
// chosen a record first.
void write_entry_fields(const EntryKind& kind, const LedgerEntry& entry) {
    EXPECT_TRUE(write_field(kind.time_field, TypedValue::of_date_time(entry.moment)));
    EXPECT_TRUE(write_field(kind.way_field, TypedValue::of_text(entry.way)));
    EXPECT_TRUE(write_field(kind.amount_field, TypedValue::of_integer(entry.amount)));
    EXPECT_TRUE(write_field(kind.memo_field, TypedValue::of_text(entry.memo)));
}

// Without a value the file is made but holds no record, which differs from a balance of 0, stored
// as one record.
void LedgerTest::create_balance_file(std::optional<int32_t> balance) const {
    ASSERT_TRUE(create_record_file(path(balance_file), balance_layout()));
    if (!balance) return;
    ASSERT_TRUE(open_record_file(path(balance_file)));
    ASSERT_TRUE(add_blank_record());
    EXPECT_TRUE(write_field("余额", TypedValue::of_integer(*balance)));
    close_record_file();
}

// A file that does not open gives an empty list, just as one without records does. The count is
// taken once, then the current record moves on by one per turn.
std::vector<LedgerEntry> LedgerTest::stored_entries(const EntryKind& kind) const {
    std::vector<LedgerEntry> entries;
    if (!open_record_file(path(kind.record_file))) return entries;
    const int32_t count = record_count();
    go_to_first_record();
    for (int32_t i = 0; i < count; ++i) {
        entries.push_back({read_field(kind.time_field).as_double(), read_field(kind.way_field).as_text(),
                           read_field(kind.amount_field).as_integer(), read_field(kind.memo_field).as_text()});
        skip_records(1);
    }
    close_record_file();
    return entries;
}

void LedgerTest::create_bin_file(const EntryKind& kind, const std::vector<BinRecord>& records) const {
    ASSERT_TRUE(create_record_file(path(kind.bin_file), bin_layout(kind)));
    ASSERT_TRUE(open_record_file(path(kind.bin_file)));
    for (const BinRecord& record : records) {
        ASSERT_TRUE(add_blank_record());
        EXPECT_TRUE(write_field(kind.time_field, TypedValue::of_date_time(record.entry.moment)));
        EXPECT_TRUE(write_field(kind.way_field, TypedValue::of_text(record.entry.way)));
        EXPECT_TRUE(write_field(kind.amount_field, TypedValue::of_integer(record.entry.amount)));
        EXPECT_TRUE(write_field(kind.memo_field, TypedValue::of_text(record.entry.memo)));
        EXPECT_TRUE(write_field("删除时间", TypedValue::of_date_time(record.deleted_at)));
    }
    close_record_file();
}

std::vector<LedgerTest::BinRecord> LedgerTest::stored_bin(const EntryKind& kind) const {
    std::vector<BinRecord> records;
    if (!open_record_file(path(kind.bin_file))) return records;
    const int32_t count = record_count();
    go_to_first_record();
    for (int32_t i = 0; i < count; ++i) {
        records.push_back({{read_field(kind.time_field).as_double(), read_field(kind.way_field).as_text(),
                            read_field(kind.amount_field).as_integer(), read_field(kind.memo_field).as_text()},
                           read_field("删除时间").as_double()});
        skip_records(1);
    }
    close_record_file();
    return records;
}

// Returns every record's balance and not just the first, so a test can also see that there is none
// or more than one.
std::vector<int32_t> LedgerTest::stored_balances() const {
    std::vector<int32_t> balances;
    if (!open_record_file(path(balance_file))) return balances;
    const int32_t count = record_count();
    go_to_first_record();
    for (int32_t i = 0; i < count; ++i) {
        balances.push_back(read_field("余额").as_integer());
        skip_records(1);
    }
    close_record_file();
    return balances;
}

void LedgerTest::start_configured() {
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    create_balance_file(std::nullopt);
    for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
    start();
}

// The stored balance is made to agree with the entries: with a balance_sign of -1, amounts of 30
// and 20 give -50. All files are in place before the window loads.
void LedgerTest::start_with_entries(const EntryKind& kind, const std::vector<LedgerEntry>& entries) {
    create_entry_file(expense_kind());
    create_entry_file(income_kind());
    int32_t balance = 0;
    for (const LedgerEntry& entry : entries) {
        add_stored_entry(kind, entry);
        balance += kind.balance_sign * entry.amount;
    }
    create_balance_file(balance);
    for (std::string_view preset : preset_files) write_file(preset, fresh_preset_content);
    start();
}

void LedgerTest::show_list(const EntryKind& kind) {
    click_toolbar(kind.balance_sign > 0 ? toolbar_income_list : toolbar_expense_list);
    process_events();
}

void LedgerTest::choose_in_menu(const char* list, int row, const Text& entry) {
    process_events();
    auto* view = qobject_cast<QAbstractItemView*>(qt_widget(main_widget(list)));
    ASSERT_NE(view, nullptr) << list;
    // The row's centre is in the view's viewport coordinates, the form in which the signal below
    // passes its point.
    const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
    bool chosen = false;
    // The menu runs its own loop: the choice is made from inside it.
    QTimer::singleShot(0, view, [&chosen, entry] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* action : menu->actions()) {
            // The text, then a tab and the shortcut when it has one.
            if (action->text().section(u'\t', 0, 0) == to_qt(entry)) {
                // Hidden before the action is triggered, so the action's handler does not run with
                // the popup still open.
                menu->hide();
                action->trigger();
                chosen = true;
                return;
            }
        }
        // Without a match the menu must still be closed, or its loop would go on and the emit
        // below would not return; chosen stays false and the test fails.
        menu->hide();
    });
    emit view->customContextMenuRequested(at);
    EXPECT_TRUE(chosen) << entry;
}

void LedgerTest::record(const EntryKind& kind, const Text& way, const Text& amount, const Text& memo) {
    set_text(kind.way_box, way);
    set_text(kind.amount_box, amount);
    set_text(kind.memo_box, memo);
    click(kind.balance_sign > 0 ? "按钮支入" : "按钮支出");
}

namespace {

// Lowest byte first, whatever the machine's own order: 166 becomes A6 00 00 00.
void put_u32(std::string& bytes, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// The header comes to 116 bytes: 28 up to and including the record length, 84 zeros, then the
// field count at offset 112.
std::string header_bytes(int32_t record_length, int32_t field_count) {
    std::string bytes = "WEDB";
    put_u32(bytes, 0x00010000);
    bytes += std::string(8, '\0');  // the creation moment, compared as zeros
    put_u32(bytes, 0);              // record count
    put_u32(bytes, 1);              // next record id
    put_u32(bytes, static_cast<uint32_t>(record_length));
    bytes += std::string(84, '\0');
    put_u32(bytes, static_cast<uint32_t>(field_count));
    return bytes;
}

// Each descriptor takes 72 bytes: the name padded with zeros to 20, three numbers of 4 bytes, and
// 40 zeros. A longer name would be cut at 20.
std::string descriptor_bytes(const char* name, uint32_t type, uint32_t offset, uint32_t capacity) {
    std::string bytes = name;
    bytes.resize(20, '\0');
    put_u32(bytes, type);
    put_u32(bytes, offset);
    put_u32(bytes, capacity);
    bytes += std::string(40, '\0');
    return bytes;
}

}  // namespace

// Fields lie end to end from offset 4: 8 bytes bring the next to 12, 50 more to 62, 4 more to 66,
// and the last 100 end at 166, the record length. With four descriptors the file is 116 + 4 * 72 =
// 404 bytes.
std::string fresh_entry_file_bytes(const char* time, const char* way, const char* amount, const char* memo) {
    return header_bytes(166, 4) + descriptor_bytes(time, 8, 4, 0) + descriptor_bytes(way, 10, 12, 50) +
           descriptor_bytes(amount, 3, 62, 0) + descriptor_bytes(memo, 10, 66, 100);
}

// One 4-byte field at offset 4 gives the record length of 8; the file is 116 + 72 = 188 bytes.
std::string fresh_balance_file_bytes() { return header_bytes(8, 1) + descriptor_bytes("余额", 3, 4, 0); }

std::string without_creation_moment(std::string bytes) {
    // Bytes 8 to 15 are overwritten in place, so the length and all later offsets stay. Content
    // under 16 bytes has no complete moment and is returned unchanged.
    if (bytes.size() >= 16) bytes.replace(8, 8, std::string(8, '\0'));
    return bytes;
}

}  // namespace morvane::testing
