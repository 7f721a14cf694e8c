// The ledger on the real main window (offscreen), each job measured from
// its user's action until the list page has been laid out and painted, at
// 1,000 / 36,500 / 365,000 / 1,000,000 stored expenses, against its floor:
//
//   startup/...        a fresh process until its window has painted: the
//                      program's start-up (its created handler included)
//                      against a bare Qt 6 window of the same size that this
//                      benchmark builds and runs the same way; for
//                      comparison also a bare window showing one line of
//                      Chinese text, and the program until its main window
//                      is complete (what it leaves for after the first
//                      paint done too);
//                      startup/morvane starts over books unchanged since the
//                      day's backup, the common case,
//                      startup/morvane_first_of_day over books changed since
//                      yesterday's, so that the start makes the day's backup
//                      (the expenses copied, the other files linked);
//   click_list/...     a click on the expense list's toolbar button until
//                      the list is painted, against the lazy-model floor: a
//                      bare table model over the records' bytes, read in
//                      chunks (one lock, one pread, one unlock each), in a
//                      tree view of the same size and columns, painted (a
//                      list of several columns as most users of Qt build
//                      it); beside it the same floor in a table view
//                      without its row header, which keeps no item per row;
//                      click_list_fresh/... the same with the cell
//                      pictures forgotten before each click (a first
//                      showing: every cell laid out anew, its picture kept),
//                      against click_list_unkept/..., the pictures off;
//   record/...         recording an expense on the entry page (its message
//                      box answered at once) with the list shown before,
//                      until the list holds the row;
//   delete_last/...    deleting the last row of the shown list (confirmed
//                      at once) until the list is painted again;
//   delete_middle/...  the same with the middle row, whose purge moves
//                      half of the records;
//   edit/...           确定 in the edit dialog of the last row (a new amount)
//                      until the list shows it, against record/...; the
//                      dialog's closing is in it, while a recording's
//                      message box is answered without being shown, so
//   edit_cancel/...    取消 in the same dialog until it has closed: what
//                      the closing of a modal window costs by itself (the
//                      dialog hidden and deactivated, the other windows
//                      told they are free again), which a recording's box
//                      pays too when it is shown for real;
//   restore/...        恢复 in the 最近删除 window on the newest deletion
//                      of a bin holding its 1,000 kept ones (its report
//                      answered at once) until the list holds it again,
//                      against record/...;
//   restore_box/...    the same with its report shown as a real message
//                      box, closed 1 ms after it has painted (the real
//                      time counts that millisecond; for comparison);
//   record_box/...     a recording with its "成功新增支出" box shown for real
//                      and closed the same way: a recording as its user
//                      meets it, beside an edit (no box) and restore_box;
//   click_wait/...     how long a click that arrives 30 ms into a list
//                      operation waits before it is handled.
//
// Recording, edit and restore also count the paint events of their timed
// parts (paints: every widget's; rows_drawn: the list rows repainted) and
// the processor time of those parts on the program's thread (cpu_ms), with
// ratios in the summary beside those of the real time, which is mostly the
// syncs (fdatasync + folder fsync: 4 + 1 for a recording, 3 + 1 for an
// edit, 5 + 1 for a restore) and the waits for a disk other processes share.
// Memory: the heap growth of a filled list per row, beyond the records'
// own bytes. A summary prints every target with its ratio after the table.
// The ledger lives in a temporary folder of its own, so runs do not collide.
//   ledger_bench                      (every job; about a minute)
//   ledger_bench --benchmark_filter=startup
// For profiling, MORVANE_BENCH_ROUNDS=N gives every timed job N rounds, and
// under callgrind MORVANE_BENCH_DUMP_ROUNDS=1 writes one profile per timed
// part, so a first round's one-time costs show apart from the steady ones.
#include <benchmark/benchmark.h>
#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
#endif
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QAbstractItemView>
#include <QAbstractTableModel>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPaintEvent>
#include <QSet>
#include <QTimer>
#include <QToolBar>
#include <QTableView>
#include <QTreeView>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "ledger/data_backup.h"
#include "ledger/data_files.h"
#include "ledger/entry_edit.h"
#include "ledger/entry_kinds.h"
#include "ledger/entry_lists.h"
#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "ledger/program_entry.h"
#include "ledger/recording.h"
#include "ledger/recycle_bin.h"
#include "ledger/recycle_bin_actions.h"
#include "store/record_store.h"
#include "ui/cell_pictures.h"
#include "ui/font_configuration.h"
#include "ui/list_view.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/window_fonts.h"
#include "ui/window_layout.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/program_directory.h"
#include "values/text_file.h"
#include "values/text_form.h"

extern char** environ;

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The processor time this thread has run: a job's own work (the program's,
// Qt's and that of the kernel calls they make), without the waits for the
// disk, which other processes' load on the disk makes vary. The thread's
// clock counts to the nanosecond; getrusage's user time is counted in
// scheduler ticks (4 ms here), so a job of 1 ms read as 0 or 4.
double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// Reports the processor time of the timed parts, per iteration.
void report_cpu(benchmark::State& state, double cpu_seconds) {
    state.counters["cpu_ms"] = benchmark::Counter(cpu_seconds * 1e3, benchmark::Counter::kAvgIterations);
}

// ---- the ledger's folder ----

class BenchFolder {
public:
    BenchFolder() {
        char pattern[] = "/tmp/morvane-ledger-bench-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~BenchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

BenchFolder& bench_folder() {
    static BenchFolder folder;
    return folder;
}

constexpr int64_t record_length = 166;

void put_i32(char* at, int32_t value) { std::memcpy(at, &value, 4); }

// A configured ledger of `count` expenses one second apart, written in one go
// (a fixture, not a measured job).
void write_ledger(const std::string& folder, int64_t count) {
    fs::create_directories(folder);
    set_program_directory(folder);
    create_record_file(data_file_path(expense_file), expense_layout());
    create_record_file(data_file_path(income_file), income_layout());
    create_record_file(data_file_path(balance_file), balance_layout());
    for (std::string_view preset : preset_files) write_whole_file(data_file_path(preset), {fresh_preset_content});
    const int fd = open(data_file_path(expense_file).c_str(), O_WRONLY | O_CLOEXEC);
    const int64_t data_start = 404;
    const DateTime start = make_date_time(2015, 1, 1, 8);
    std::string chunk;
    for (int64_t first = 0; first < count; first += 4096) {
        const int64_t n = std::min<int64_t>(4096, count - first);
        chunk.assign(size_t(n * record_length), '\0');
        for (int64_t i = 0; i < n; ++i) {
            char* record = chunk.data() + i * record_length;
            const int64_t k = first + i;
            put_i32(record, int32_t(k + 1));
            const DateTime moment = start + double(k) / 86400.0;
            std::memcpy(record + 4, &moment, 8);
            std::memcpy(record + 12, "午饭", std::strlen("午饭"));
            put_i32(record + 62, int32_t(12 + k % 50));
            std::memcpy(record + 66, "无", std::strlen("无"));
        }
        (void)pwrite(fd, chunk.data(), chunk.size(), data_start + first * record_length);
    }
    char counters[8];
    put_i32(counters, int32_t(count));
    put_i32(counters + 4, int32_t(count + 1));
    (void)pwrite(fd, counters, 8, 16);
    close(fd);
}

std::string ledger_of(int64_t count) {
    static std::map<int64_t, std::string> folders;
    auto [it, fresh] = folders.try_emplace(count, bench_folder().path() + "/ledger" + std::to_string(count));
    if (fresh) write_ledger(it->second, count);
    return it->second;
}

// ---- waiting for paint ----

// Notes a paint of the widget it watches.
class PaintProbe : public QObject {
public:
    explicit PaintProbe(QWidget* watched) : watched_(watched) { watched->installEventFilter(this); }
    ~PaintProbe() override { watched_->removeEventFilter(this); }
    bool painted = false;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }

private:
    QWidget* watched_;
};

// Runs the action, then the event loop until the widget has painted (the
// paint has ended once processEvents returns) and nothing is left queued.
template <class Action>
double until_painted(QWidget* widget, Action action) {
    PaintProbe probe(widget);
    const Clock::time_point start = Clock::now();
    action();
    while (!probe.painted && seconds_since(start) < 30) QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    return seconds_since(start);
}

void settle() {
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// ---- the main window ----

QWidget* list_viewport() {
    return static_cast<ListView*>(qt_widget(main_widget("超级列表支出")))->viewport();
}

void click_toolbar(int index) {
    auto* bar = qobject_cast<QToolBar*>(qt_widget(main_widget("工具条1")));
    for (QAction* action : bar->actions())
        if (!action->isSeparator() && action->data().toInt() == index) action->trigger();
}

constexpr int toolbar_expense_list = 2;
constexpr int toolbar_entry_page = 6;
constexpr int toolbar_delete = 10;

void show_entry_page() {
    click_toolbar(toolbar_entry_page);
    settle();
}

// The operation log past its first screenful, as after the first few
// operations of a session: the one-time layout of the whole log when its
// scroll bar first appears then falls in no job (else in whichever job
// runs first in the process, its figure depending on the jobs chosen).
void fill_operation_log() {
    for (int line = 0; line < 10; ++line)
        edit_append_text(main_widget("编辑框当前操作"), "支出—2015-01-01 08:00:00_午饭_12_无\r\n");
}

// The main window over the ledger of `count` expenses, on the entry page.
void open_ledger(int64_t count) {
    static int64_t open_count = -1;
    if (open_count == count && is_window_loaded(WindowId::main)) return show_entry_page();
    if (is_window_loaded(WindowId::main)) {
        destroy_window(WindowId::main);
        while (is_window_loaded(WindowId::main)) QCoreApplication::processEvents();
    }
    set_program_directory(ledger_of(count));
    load_window(WindowId::main);
    open_count = count;
    settle();
    show_entry_page();
    fill_operation_log();
    settle();
}

// The process's anonymous memory in bytes (heap and mapped blocks; the
// record file's cached pages are not in it).
int64_t anonymous_memory() {
    FILE* status = std::fopen("/proc/self/status", "r");
    char line[256];
    int64_t kib = -1;
    while (status && std::fgets(line, sizeof line, status))
        if (std::strncmp(line, "RssAnon:", 8) == 0) kib = std::atoll(line + 8);
    if (status) std::fclose(status);
    return kib * 1024;
}

// How a click's list paint meets the cell pictures kept of earlier paints.
enum class PictureUse {
    kept,    // as the program runs: the cells painted before are put back
    fresh,   // forgotten before each click: each cell painted as on a first showing, its picture kept
    none,    // off: every cell drawn by Qt's style, nothing kept (the program before the pictures)
};

void BM_click_list(benchmark::State& state, PictureUse pictures) {
    const int64_t count = state.range(0);
    open_ledger(count);
    // The memory of the first fill of a list that was never filled: later
    // fills reuse it.
    malloc_trim(0);
    const int64_t memory_before = anonymous_memory();
    bool first = true;
    set_cell_pictures_on(pictures != PictureUse::none);
    for (auto _ : state) {
        if (pictures == PictureUse::fresh) forget_cell_pictures();
        state.SetIterationTime(until_painted(list_viewport(), [] { click_toolbar(toolbar_expense_list); }));
        if (first) state.counters["heap_per_row"] = double(anonymous_memory() - memory_before) / double(count);
        first = false;
        show_entry_page();
    }
    set_cell_pictures_on(true);
}

// ---- the lazy-model floor ----

// The least a list of the records needs: their bytes as read, a row count,
// and the text of a cell when the view asks for it.
class FloorModel : public QAbstractTableModel {
public:
    // Refills the rows in the memory of the previous ones, as the list
    // reuses its own.
    template <class Fill>
    void show(std::array<FieldDescriptor, 4> fields, Fill fill) {
        beginResetModel();
        bytes_.clear();
        fill(bytes_);
        fields_ = fields;
        endResetModel();
    }
    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : int(bytes_.size() / record_length);
    }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 4; }
    QVariant data(const QModelIndex& index, int role) const override {
        if (role != Qt::DisplayRole) return {};
        const std::string_view record = std::string_view(bytes_).substr(size_t(index.row()) * record_length, record_length);
        const Text text = format_value(stored_field_value(fields_[size_t(index.column())], record));
        return to_qt(text);
    }

private:
    std::string bytes_;
    std::array<FieldDescriptor, 4> fields_;
};

// The floor's view: a tree view of flat rows, as most users of Qt build a
// list of several columns, or a table view without its row header, which
// keeps no item per row (what the lists are now).
template <class View>
View* floor_view(QWidget* window);

template <>
QTreeView* floor_view<QTreeView>(QWidget* window) {
    auto* view = new QTreeView(window);
    view->setRootIsDecorated(false);
    view->setUniformRowHeights(true);
    return view;
}

template <>
QTableView* floor_view<QTableView>(QWidget* window) {
    auto* view = new QTableView(window);
    view->verticalHeader()->hide();
    view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    view->setShowGrid(false);
    return view;
}

// A table view's rows take the first row's height, as a tree view's do.
void fit_rows_to_the_first(QTreeView*) {}
void fit_rows_to_the_first(QTableView* view) {
    if (view->model()->rowCount() == 0) return;
    view->resizeRowToContents(0);
    view->verticalHeader()->setDefaultSectionSize(view->rowHeight(0));
}

template <class View>
void BM_floor_lazy_model(benchmark::State& state) {
    const int64_t count = state.range(0);
    const std::string file = ledger_of(count) + "/" + std::string(expense_file);
    QWidget window;
    window.resize(530, 300);
    View* view = floor_view<View>(&window);
    view->setGeometry(6, 6, 506, 272);
    FloorModel model;
    view->setModel(&model);
    window.show();
    settle();
    malloc_trim(0);
    const int64_t memory_before = anonymous_memory();
    bool first = true;
    for (auto _ : state) {
        view->hide();
        settle();
        state.SetIterationTime(until_painted(view->viewport(), [&] {
            open_record_file(file);
            go_to_first_record();
            const int32_t records = record_count();
            std::array<FieldDescriptor, 4> fields;
            for (int f = 0; f < 4; ++f) fields[size_t(f)] = *current_field_descriptor(f + 1);
            model.show(fields, [records](std::string& bytes) {
                bytes.reserve(size_t(records) * record_length);
                read_record_bytes(records, [&](std::string_view chunk, int32_t) { return bytes.append(chunk), true; });
            });
            close_record_file();
            if (first) fit_rows_to_the_first(view);
            view->show();
        }));
        if (first) state.counters["heap_per_row"] = double(anonymous_memory() - memory_before) / double(count);
        first = false;
    }
}

// ---- what a timed part paints ----

// Counts the paint events of every widget while counting, and the rows the
// item views among them draw (the rows each painted rectangle crosses, as a
// tree view draws them). MORVANE_BENCH_PAINT_LOG=1 prints each paint.
class PaintTally : public QObject {
public:
    PaintTally() { QCoreApplication::instance()->installEventFilter(this); }
    ~PaintTally() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool counting = false;
    int64_t paints = 0;
    int64_t rows = 0;

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!counting || event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        ++paints;
        const int64_t drawn = rows_crossed(widget, static_cast<QPaintEvent*>(event)->region());
        rows += drawn;
        if (qEnvironmentVariableIsSet("MORVANE_BENCH_PAINT_LOG")) {
            const QRect box = static_cast<QPaintEvent*>(event)->region().boundingRect();
            QWidget* named = widget;
            while (named && named->objectName().isEmpty()) named = named->parentWidget();
            std::printf("  paint %s%s in %s: %dx%d at %d,%d, %lld rows\n", widget->metaObject()->className(),
                        named && named != widget ? " (child)" : "",
                        named ? named->objectName().toUtf8().constData() : "?", box.width(), box.height(), box.x(),
                        box.y(), static_cast<long long>(drawn));
        }
        return false;
    }

private:
    static int64_t rows_crossed(QWidget* widget, const QRegion& region) {
        auto* view = qobject_cast<QAbstractItemView*>(widget->parentWidget());
        if (!view || view->viewport() != widget || !view->model()) return 0;
        int64_t rows = 0;
        for (const QRect& rect : region) {
            const QModelIndex first = view->indexAt(QPoint(0, rect.top()));
            if (!first.isValid()) continue;
            QModelIndex last = view->indexAt(QPoint(0, rect.bottom()));
            const int last_row = last.isValid() ? last.row() : view->model()->rowCount() - 1;
            rows += last_row - first.row() + 1;
        }
        return rows;
    }
};

// The paints of the parts time_of timed.
PaintTally& timed_paints() {
    static PaintTally* tally = new PaintTally;  // kept to the end: it filters the application's events
    return *tally;
}

void restart_paint_count() { timed_paints().paints = timed_paints().rows = 0; }

// Reports the paints of the timed parts per iteration, and starts a new count.
void report_paints(benchmark::State& state) {
    const PaintTally& tally = timed_paints();
    state.counters["paints"] = benchmark::Counter(double(tally.paints), benchmark::Counter::kAvgIterations);
    state.counters["rows_drawn"] = benchmark::Counter(double(tally.rows), benchmark::Counter::kAvgIterations);
    restart_paint_count();
}

// ---- recording and deleting ----

// The processor time of the actions time_of timed, summed.
double& timed_cpu_seconds() {
    static double seconds = 0;
    return seconds;
}

// Kept out of line so that a profiler can collect just the timed parts:
// valgrind --tool=callgrind --collect-atstart=no --toggle-collect='*time_of*'
// Its costs are then those of the timed parts, but its call counts are
// those of the whole run (calls are counted while nothing is collected):
// the paints of the timed parts are the counters paints and rows_drawn.
void dump_profile_of_round() {
#ifdef CALLGRIND_DUMP_STATS
    static const bool dump = qEnvironmentVariableIsSet("MORVANE_BENCH_DUMP_ROUNDS");
    if (dump) CALLGRIND_DUMP_STATS;
#endif
}

template <class Action>
[[gnu::noinline]] double time_of(Action action) {
    PaintTally& paints = timed_paints();
    if (qEnvironmentVariableIsSet("MORVANE_BENCH_PAINT_LOG")) std::printf("timed part\n");
    const Clock::time_point start = Clock::now();
    const double cpu_start = thread_cpu_seconds();
    paints.counting = true;
    action();
    settle();
    paints.counting = false;
    dump_profile_of_round();
    timed_cpu_seconds() += thread_cpu_seconds() - cpu_start;
    return seconds_since(start);
}

void type_expense() {
    write_text(main_widget(expense_kind().way_box), "午饭");
    write_text(main_widget(expense_kind().amount_box), "12");
}

// Times a recording per round, with the counts of its paints and processor time.
void time_recordings(benchmark::State& state) {
    timed_cpu_seconds() = 0;
    restart_paint_count();
    for (auto _ : state) {
        type_expense();
        state.SetIterationTime(time_of([] { record_expense(); }));
    }
    report_cpu(state, std::exchange(timed_cpu_seconds(), 0));
    report_paints(state);
}

// The ledger on its entry page, its list shown before, as after a look at
// the list: a recording's row is then appended to it.
void open_ledger_at_entry_page(int64_t count) {
    open_ledger(count);
    click_toolbar(toolbar_expense_list);
    settle();
    show_entry_page();
}

void BM_record(benchmark::State& state) {
    open_ledger_at_entry_page(state.range(0));
    time_recordings(state);
}

// Recording when the list no longer mirrors its file: a full rebuild.
void BM_record_rebuilding(benchmark::State& state) {
    const int64_t count = state.range(0);
    open_ledger(count);
    for (auto _ : state) {
        list_delete_all(main_widget("超级列表支出"));
        list_insert_row(main_widget("超级列表支出"));
        type_expense();
        const Clock::time_point start = Clock::now();
        record_expense();
        settle();
        state.SetIterationTime(seconds_since(start));
    }
}

void select_last_row() {
    auto* view = static_cast<ListView*>(qt_widget(main_widget("超级列表支出")));
    view->setCurrentIndex(view->model()->index(view->model()->rowCount() - 1, 0));
}

// Untimed: one more entry at the end, so the file keeps its size.
void add_entry_untimed() {
    type_expense();
    record_expense();
    settle();
}

void BM_delete_last(benchmark::State& state) {
    const int64_t count = state.range(0);
    open_ledger(count);
    click_toolbar(toolbar_expense_list);
    settle();
    for (auto _ : state) {
        select_last_row();
        settle();
        state.SetIterationTime(until_painted(list_viewport(), [] { click_toolbar(toolbar_delete); }));
        add_entry_untimed();
    }
    show_entry_page();
}

void BM_delete_middle(benchmark::State& state) {
    const int64_t count = state.range(0);
    open_ledger(count);
    click_toolbar(toolbar_expense_list);
    settle();
    auto* view = static_cast<ListView*>(qt_widget(main_widget("超级列表支出")));
    for (auto _ : state) {
        view->setCurrentIndex(view->model()->index(view->model()->rowCount() / 2, 0));  // as a click does
        settle();
        state.SetIterationTime(until_painted(list_viewport(), [] { click_toolbar(toolbar_delete); }));
        add_entry_untimed();
    }
    show_entry_page();
}

// ---- editing and restoring ----

// Fills the expense bin of the ledger on show up to `kept` deletions, in one
// go (a fixture).
void fill_expense_bin(int32_t kept) {
    const EntryKind& kind = expense_kind();
    int32_t code = 0;
    if (!open_bin(kind, true, code)) return;
    set_sync_writes(false);
    const DateTime now = current_date_time();
    for (int32_t n = record_count(); n < kept; ++n)
        append_record({{kind.time_field, TypedValue::of_date_time(now - 1)},
                       {kind.way_field, TypedValue::of_text("早饭")},
                       {kind.amount_field, TypedValue::of_integer(8 + n % 7)},
                       {kind.memo_field, TypedValue::of_text("无")},
                       {deleted_field, TypedValue::of_date_time(now - 1 + n / 86400.0)}});
    set_sync_writes(true);
    close_record_file();
}

// A message box of a timed part: shown for real where a job asks so.
bool is_timed_box(const ModalRequest& request) {
    return timed_paints().counting && request.kind == ModalRequest::Kind::message_box;
}

// Every box and dialog is answered at once; a dialog of `window` first gets
// `work` done in it, which gives the time it measured.
class WorkInDialog {
public:
    // real_timed_boxes: the boxes of the timed parts are shown for real
    // (the others, such as a deletion's confirmation, are answered at once).
    WorkInDialog(WindowId window, std::function<double()> work, bool real_timed_boxes = false) {
        set_modal_responder([this, window, work, real_timed_boxes](const ModalRequest& request) -> std::optional<int32_t> {
            if (request.kind == ModalRequest::Kind::dialog && request.window == window) seconds = work();
            if (real_timed_boxes && is_timed_box(request)) return std::nullopt;
            return 0;
        });
    }
    ~WorkInDialog() { set_modal_responder([](const ModalRequest&) { return std::optional<int32_t>(0); }); }
    double seconds = 0;
};

void BM_edit(benchmark::State& state) {
    open_ledger(state.range(0));
    timed_cpu_seconds() = 0;
    restart_paint_count();
    click_toolbar(toolbar_expense_list);
    settle();
    int32_t amount = 100;
    WorkInDialog dialog(WindowId::edit_entry, [&amount] {
        settle();  // the dialog is painted before anyone can press its 确定
        write_text(edit_widget("编辑框金额"), std::to_string(amount));
        return time_of([] { confirm_entry_edit(); });
    });
    for (auto _ : state) {
        select_last_row();
        settle();
        amount = amount == 100 ? 101 : 100;  // a change every time
        edit_selected_entry();
        state.SetIterationTime(dialog.seconds);
    }
    report_cpu(state, std::exchange(timed_cpu_seconds(), 0));
    report_paints(state);
    show_entry_page();
}

// The same dialog closed by 取消: its closing alone, timed as the edit is.
void BM_edit_cancel(benchmark::State& state) {
    open_ledger(state.range(0));
    timed_cpu_seconds() = 0;
    restart_paint_count();
    click_toolbar(toolbar_expense_list);
    settle();
    WorkInDialog dialog(WindowId::edit_entry, [] {
        settle();
        return time_of([] { cancel_entry_edit(); });
    });
    for (auto _ : state) {
        select_last_row();
        settle();
        edit_selected_entry();
        state.SetIterationTime(dialog.seconds);
    }
    report_cpu(state, std::exchange(timed_cpu_seconds(), 0));
    report_paints(state);
    show_entry_page();
}

void BM_restore(benchmark::State& state) {
    open_ledger(state.range(0));
    fill_expense_bin(bin_kept_deletions - 1);  // its 1,000 kept deletions once the round's one is in
    timed_cpu_seconds() = 0;
    restart_paint_count();
    click_toolbar(toolbar_expense_list);
    settle();
    // The window opens with the newest deletion selected.
    WorkInDialog dialog(WindowId::recycle_bin, [] {
        settle();  // the window is painted before anyone can press its 恢复
        return time_of([] { restore_deleted_entries(); });
    });
    for (auto _ : state) {
        select_last_row();
        settle();
        click_toolbar(toolbar_delete);  // untimed: the last entry goes to the bin
        settle();
        open_recycle_bin();
        state.SetIterationTime(dialog.seconds);
    }
    report_cpu(state, std::exchange(timed_cpu_seconds(), 0));
    report_paints(state);
    show_entry_page();
}

// Closes every message box once it has painted, as a reader's click on OK
// would, a moment later.
class BoxCloser : public QObject {
public:
    BoxCloser() { QCoreApplication::instance()->installEventFilter(this); }
    ~BoxCloser() override { QCoreApplication::instance()->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Paint || !watched->isWidgetType()) return false;
        auto* box = qobject_cast<QMessageBox*>(static_cast<QWidget*>(watched)->window());
        if (box && !closing_.contains(box)) {
            closing_.insert(box);
            QTimer::singleShot(1, box, [this, box] {
                if (qEnvironmentVariableIsSet("MORVANE_BENCH_PAINT_LOG")) std::printf("closing box\n");
                closing_.remove(box);
                box->done(0);
            });
        }
        return false;
    }

private:
    QSet<QMessageBox*> closing_;
};

// The restore with its report shown as a real box, closed once painted.
void BM_restore_box(benchmark::State& state) {
    open_ledger(state.range(0));
    fill_expense_bin(bin_kept_deletions - 1);
    timed_cpu_seconds() = 0;
    restart_paint_count();
    click_toolbar(toolbar_expense_list);
    settle();
    BoxCloser closer;
    WorkInDialog dialog(
        WindowId::recycle_bin,
        [] {
            settle();
            return time_of([] { restore_deleted_entries(); });
        },
        true);
    for (auto _ : state) {
        select_last_row();
        settle();
        click_toolbar(toolbar_delete);
        settle();
        open_recycle_bin();
        state.SetIterationTime(dialog.seconds);
    }
    report_cpu(state, std::exchange(timed_cpu_seconds(), 0));
    report_paints(state);
    show_entry_page();
}

// The message boxes of the timed parts are shown for real; any other box is
// answered at once.
class TimedBoxesShown {
public:
    TimedBoxesShown() {
        set_modal_responder([](const ModalRequest& request) -> std::optional<int32_t> {
            if (is_timed_box(request)) return std::nullopt;
            return 0;
        });
    }
    ~TimedBoxesShown() { set_modal_responder([](const ModalRequest&) { return std::optional<int32_t>(0); }); }
};

// A recording with its message box shown as a real box, closed once painted.
void BM_record_box(benchmark::State& state) {
    open_ledger_at_entry_page(state.range(0));
    BoxCloser closer;
    TimedBoxesShown boxes_shown;
    time_recordings(state);
}

// ---- a click behind a list operation ----

// Notes when the event posted to it is handled.
class ClickReceiver : public QObject {
public:
    std::atomic<int64_t> posted_ns{0};
    int64_t handled_ns = 0;
    bool event(QEvent* event) override {
        if (event->type() != QEvent::User) return QObject::event(event);
        handled_ns = Clock::now().time_since_epoch().count();
        return true;
    }
};

// A click that arrives 30 ms into the action: the wait until it is handled.
template <class Action>
double click_wait(Action action) {
    ClickReceiver receiver;
    const Clock::time_point start = Clock::now();
    std::thread clicker([&] {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(30));
        receiver.posted_ns = Clock::now().time_since_epoch().count();
        QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    });
    action();
    clicker.join();
    while (receiver.handled_ns == 0) QCoreApplication::processEvents();
    settle();
    return double(receiver.handled_ns - receiver.posted_ns) / 1e9;
}

void BM_click_wait_list(benchmark::State& state) {
    open_ledger(state.range(0));
    for (auto _ : state) {
        state.SetIterationTime(click_wait([] { click_toolbar(toolbar_expense_list); }));
        show_entry_page();
    }
}

void BM_click_wait_record(benchmark::State& state) {
    open_ledger(state.range(0));
    click_toolbar(toolbar_expense_list);
    settle();
    show_entry_page();
    for (auto _ : state) {
        type_expense();
        state.SetIterationTime(click_wait([] { record_expense(); }));
    }
}

void BM_click_wait_delete(benchmark::State& state) {
    open_ledger(state.range(0));
    click_toolbar(toolbar_expense_list);
    settle();
    for (auto _ : state) {
        select_last_row();
        settle();
        state.SetIterationTime(click_wait([] { click_toolbar(toolbar_delete); }));
        add_entry_untimed();
    }
    show_entry_page();
}

// ---- start-up in a fresh process ----

std::string own_program() { return fs::read_symlink("/proc/self/exe").string(); }

// Spawns this program as a start-up child and waits for it: the time from
// the spawn to its end, which comes right after its window's first paint.
double run_child(const char* mode, const std::string& folder) {
    const std::string program = own_program();
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(mode), const_cast<char*>(folder.c_str()),
                    nullptr};
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawn(&child, program.c_str(), &quiet, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double elapsed = seconds_since(start);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? elapsed : -1;
}

// The program's starts also run a bare window's start right before each
// one: the median of those paired ratios ("vs_bare") holds up better on a
// loaded machine than a ratio of two runs taken seconds apart.
void BM_startup(benchmark::State& state, const char* mode) {
    const std::string folder = ledger_of(state.range(0));
    const bool paired = std::strncmp(mode, "--startup-morvane", 17) == 0;
    run_child(mode, folder);  // warms the file cache and the loader
    std::vector<double> ratios;
    for (auto _ : state) {
        const double bare = paired ? run_child("--startup-bare", folder) : 0;
        const double elapsed = run_child(mode, folder);
        if (elapsed < 0 || bare < 0) state.SkipWithError("the start-up child failed");
        state.SetIterationTime(std::max(elapsed, 0.0));
        if (bare > 0) ratios.push_back(elapsed / bare);
    }
    if (ratios.empty()) return;
    std::sort(ratios.begin(), ratios.end());
    state.counters["vs_bare"] = ratios[ratios.size() / 2];
}

// The ledger's state at the first start of a day: its most recent backup is
// yesterday's, and the expenses have changed since (their time is now).
void make_first_start_of_day(const std::string& folder) {
    const DateTime now = current_date_time();
    auto day_folder = [&](DateTime day) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d-%02d-%02d", int(year_of(day)), int(month_of(day)), int(day_of(day)));
        return fs::path(folder) / backup_folder / name;
    };
    std::error_code ignored;
    fs::remove_all(day_folder(now - 1), ignored);
    fs::rename(day_folder(now), day_folder(now - 1), ignored);
    utimensat(AT_FDCWD, (folder + "/" + std::string(expense_file)).c_str(), nullptr, 0);
}

void BM_startup_first_of_day(benchmark::State& state) {
    const std::string folder = ledger_of(state.range(0));
    run_child("--startup-morvane", folder);  // warms the file cache and the loader, and makes the day's backup
    for (auto _ : state) {
        make_first_start_of_day(folder);
        const double elapsed = run_child("--startup-morvane", folder);
        if (elapsed < 0) state.SkipWithError("the start-up child failed");
        state.SetIterationTime(std::max(elapsed, 0.0));
    }
}

// The child's side: notes the first paint of any widget.
class FirstPaintProbe : public QObject {
public:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) painted = true;
        return false;
    }
    bool painted = false;
};

// The bare windows have the main window's size and title; one of them shows
// a line of Chinese text in the program's font, which costs the toolkit its
// font set-up (the font database, a fallback font for the Chinese script,
// its glyphs), as any window of the program does.
void show_bare_window(QWidget& bare, bool with_text) {
    const WindowLayout& main = main_window_layout();
    bare.resize(main.width, main.height);
    bare.setWindowTitle(QString::fromLatin1(main.title));
    if (with_text) {
        bare.setFont(default_gui_font());
        auto* line = new QLabel(to_qt("支出明细"), &bare);
        line->setGeometry(8, 8, 160, 16);
    }
    bare.show();
}

// Ends the process once the first paint is over: the paint is done when the
// event-loop turn that delivered it returns, before anything the program
// left for later runs. "whole" goes on until the main window is complete
// (the pages left for after the first paint built, the work waiting for
// them done).
int startup_child(const char* mode, const char* folder, int argc, char** argv) {
    const std::string_view kind = mode + std::strlen("--startup-");
    const bool program = kind.starts_with("morvane");
    // The program entry's first step, before the toolkit starts.
    if (program) start_reading_font_configuration();
    QApplication application(argc, argv);
    FirstPaintProbe probe;
    application.installEventFilter(&probe);
    QWidget bare;
    if (!program) {
        show_bare_window(bare, kind == "bare-text");
    } else {
        // The program entry's own steps, with its folder given.
        install_chinese_qt_texts();
        set_program_directory(folder);
        start_morvane();
    }
    while (!probe.painted) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    if (kind == "morvane-whole") complete_window(WindowId::main);
    std::fflush(nullptr);
    _exit(0);
}

// ---- the summary ----

class TargetReporter : public benchmark::ConsoleReporter {
public:
    TargetReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const bool single = run.run_type == Run::RT_Iteration;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if ((single || median) && !run.error_occurred) {
                const std::string name = base_name(run.run_name.str());
                ms_[name] = run.GetAdjustedRealTime() * 1e3 / benchmark::GetTimeUnitMultiplier(run.time_unit);
                auto heap = run.counters.find("heap_per_row");
                if (heap != run.counters.end()) heap_[name] = heap->second;
                auto paired = run.counters.find("vs_bare");
                if (paired != run.counters.end()) paired_[name] = paired->second;
                auto cpu = run.counters.find("cpu_ms");
                if (cpu != run.counters.end()) ms_[name + " cpu"] = cpu->second;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void print_summary() const {
        std::printf("\ntargets (real time, milliseconds; ratio = measured / reference)\n");
        std::printf("  %-44s %10s %10s %7s %8s  %s\n", "job", "measured", "reference", "ratio", "target", "met");
        ratio_line("start-up vs a bare Qt 6 window", "startup/morvane/1000", "startup/bare_qt_window/1000", 1.5);
        ratio_line("start-up at 36,500 vs a bare Qt 6 window", "startup/morvane/36500",
                   "startup/bare_qt_window/36500", 1.5);
        ratio_line("start-up at 36,500 vs a bare window with text", "startup/morvane/36500",
                   "startup/bare_qt_window_text/36500", 0);
        ratio_line("whole window at 36,500 vs a bare Qt 6 window", "startup/morvane_whole/36500",
                   "startup/bare_qt_window/36500", 0);
        for (const char* job : {"startup/morvane/1000", "startup/morvane/36500", "startup/morvane_whole/36500"}) {
            if (auto it = paired_.find(job); it != paired_.end())
                std::printf("  %-44s %10s %10s %7.2f %7.2fx  %s\n", (std::string(job) + ", paired").c_str(), "", "",
                            it->second, 1.5, it->second <= 1.5 ? "yes" : "NO");
        }
        ratio_line("first start of day at 36,500 vs bare window", "startup/morvane_first_of_day/36500",
                   "startup/bare_qt_window/36500", 1.5);
        limit_line("first start of a day at 1,000,000", "startup/morvane_first_of_day/1000000", 0);
        for (const char* n : {"1000", "36500", "365000", "1000000"}) {
            ratio_line(std::string("click -> list painted at ") + n + " vs lazy floor", std::string("click_list/") + n,
                       std::string("floor_lazy_model/") + n, 1.3);
            ratio_line(std::string("  ... vs the floor as a table view"), std::string("click_list/") + n,
                       std::string("floor_lazy_table/") + n, 0);
        }
        for (const char* n : {"1000", "36500"}) {
            ratio_line(std::string("  first showing (no pictures yet) at ") + n, std::string("click_list_fresh/") + n,
                       std::string("floor_lazy_model/") + n, 1.3);
            ratio_line(std::string("  first showing vs cell pictures off at ") + n,
                       std::string("click_list_fresh/") + n, std::string("click_list_unkept/") + n, 0);
        }
        limit_line("recording at 1,000,000 (row appended)", "record/1000000", 50);
        ratio_line("edit at 36,500 vs a recording", "edit/36500", "record/36500", 1.0);
        ratio_line("restore at 36,500 vs a recording", "restore/36500", "record/36500", 1.0);
        ratio_line("  processor time: edit", "edit/36500 cpu", "record/36500 cpu", 1.0);
        ratio_line("  processor time: restore", "restore/36500 cpu", "record/36500 cpu", 1.0);
        ratio_line("  edit's closing alone (cancel), processor", "edit_cancel/36500 cpu", "edit/36500 cpu", 0);
        difference_ratio_line("  edit minus closing vs a recording, proc.", "edit/36500 cpu", "edit_cancel/36500 cpu",
                              "record/36500 cpu");
        ratio_line("  restore, report box shown: processor time", "restore_box/36500 cpu", "record/36500 cpu", 0);
        // As a user meets them: a recording and a restore each show a box
        // to be closed, an edit only closes its dialog.
        ratio_line("  processor, boxes shown: edit vs recording", "edit/36500 cpu", "record_box/36500 cpu", 0);
        ratio_line("  processor, boxes shown: restore vs recording", "restore_box/36500 cpu", "record_box/36500 cpu",
                   0);
        limit_line("recording at 1,000,000 (full rebuild)", "record_rebuilding/1000000", 0);
        limit_line("delete the last of 1,000,000", "delete_last/1000000", 150);
        limit_line("click 30 ms into the list fill at 1,000,000", "click_wait/list/1000000", 100);
        limit_line("click 30 ms into a recording at 1,000,000", "click_wait/record/1000000", 100);
        limit_line("click 30 ms into a delete at 1,000,000", "click_wait/delete/1000000", 100);
        std::printf("\nmemory (heap growth of the filled list per row, bytes; records' own bytes: %d)\n",
                    int(record_length));
        for (const char* n : {"36500", "365000", "1000000"}) {
            auto list = heap_.find(std::string("click_list/") + n);
            auto floor = heap_.find(std::string("floor_lazy_model/") + n);
            auto table_floor = heap_.find(std::string("floor_lazy_table/") + n);
            if (list == heap_.end()) continue;
            std::printf("  %-10s list %7.1f  beyond the records' bytes %6.1f (target <= 120: %s)", n, list->second,
                        list->second - double(record_length), list->second - double(record_length) <= 120 ? "yes" : "NO");
            if (floor != heap_.end()) std::printf("   floor %7.1f", floor->second);
            if (table_floor != heap_.end()) std::printf("   table floor %7.1f", table_floor->second);
            std::printf("\n");
        }
    }

private:
    // Names carry suffixes such as "/iterations:3/manual_time".
    static std::string base_name(std::string name) {
        for (const char* suffix : {"/manual_time", "/real_time"})
            if (auto at = name.find(suffix); at != std::string::npos) name.erase(at);
        if (auto at = name.find("/iterations:"); at != std::string::npos) name.erase(at);
        return name;
    }
    const double* ms_of(const std::string& name) const {
        auto it = ms_.find(name);
        return it == ms_.end() ? nullptr : &it->second;
    }
    // A target of 0: printed for comparison only.
    void ratio_line(const std::string& job, const std::string& a, const std::string& b, double target) const {
        const double *ta = ms_of(a), *tb = ms_of(b);
        if (!ta || !tb) return;
        const double ratio = *ta / *tb;
        if (target <= 0) {
            std::printf("  %-44s %10.1f %10.1f %7.2f %8s  %s\n", job.c_str(), *ta, *tb, ratio, "-", "(for comparison)");
            return;
        }
        std::printf("  %-44s %10.1f %10.1f %7.2f %7.2fx  %s\n", job.c_str(), *ta, *tb, ratio, target,
                    ratio <= target ? "yes" : "NO");
    }
    // (a - b) / c, for comparison: a job with a part of it measured apart.
    void difference_ratio_line(const std::string& job, const std::string& a, const std::string& b,
                               const std::string& c) const {
        const double *ta = ms_of(a), *tb = ms_of(b), *tc = ms_of(c);
        if (!ta || !tb || !tc) return;
        std::printf("  %-44s %10.1f %10.1f %7.2f %8s  %s\n", job.c_str(), *ta - *tb, *tc, (*ta - *tb) / *tc, "-",
                    "(for comparison)");
    }
    void limit_line(const std::string& job, const std::string& a, double limit_ms) const {
        const double* ta = ms_of(a);
        if (!ta) return;
        if (limit_ms <= 0) {
            std::printf("  %-44s %10.1f %10s %7s %8s  %s\n", job.c_str(), *ta, "-", "-", "-", "(for comparison)");
            return;
        }
        std::printf("  %-44s %10.1f %10.1f %7.2f %6.0fms  %s\n", job.c_str(), *ta, limit_ms, *ta / limit_ms, limit_ms,
                    *ta <= limit_ms ? "yes" : "NO");
    }

    std::map<std::string, double> ms_;
    std::map<std::string, double> heap_;
    std::map<std::string, double> paired_;
};

void register_benchmarks() {
    using benchmark::RegisterBenchmark;
    const int rounds_asked = qEnvironmentVariableIntValue("MORVANE_BENCH_ROUNDS");
    auto timed = [rounds_asked](benchmark::internal::Benchmark* b, int iterations) {
        if (rounds_asked > 0) iterations = rounds_asked;
        b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(iterations);
    };
    for (int64_t n : {1000, 36500}) {
        timed(RegisterBenchmark("startup/bare_qt_window", BM_startup, "--startup-bare")->Arg(n), 15);
        timed(RegisterBenchmark("startup/morvane", BM_startup, "--startup-morvane")->Arg(n), 15);
        timed(RegisterBenchmark("startup/morvane_first_of_day", BM_startup_first_of_day)->Arg(n), 15);
    }
    timed(RegisterBenchmark("startup/bare_qt_window_text", BM_startup, "--startup-bare-text")->Arg(36500), 15);
    timed(RegisterBenchmark("startup/morvane_whole", BM_startup, "--startup-morvane-whole")->Arg(36500), 15);
    timed(RegisterBenchmark("startup/morvane_first_of_day", BM_startup_first_of_day)->Arg(1000000), 5);
    for (int64_t n : {1000, 36500, 365000, 1000000}) {
        const int iterations = n >= 365000 ? 5 : 15;
        timed(RegisterBenchmark("floor_lazy_model", BM_floor_lazy_model<QTreeView>)->Arg(n), iterations);
        timed(RegisterBenchmark("floor_lazy_table", BM_floor_lazy_model<QTableView>)->Arg(n), iterations);
        timed(RegisterBenchmark("click_list", BM_click_list, PictureUse::kept)->Arg(n), iterations);
        if (n > 36500) continue;
        timed(RegisterBenchmark("click_list_fresh", BM_click_list, PictureUse::fresh)->Arg(n), iterations);
        timed(RegisterBenchmark("click_list_unkept", BM_click_list, PictureUse::none)->Arg(n), iterations);
    }
    timed(RegisterBenchmark("record", BM_record)->Arg(36500)->Arg(1000000), 10);
    timed(RegisterBenchmark("record_rebuilding", BM_record_rebuilding)->Arg(1000000), 3);
    timed(RegisterBenchmark("edit", BM_edit)->Arg(36500), 10);
    timed(RegisterBenchmark("edit_cancel", BM_edit_cancel)->Arg(36500), 10);
    timed(RegisterBenchmark("restore", BM_restore)->Arg(36500), 10);
    timed(RegisterBenchmark("restore_box", BM_restore_box)->Arg(36500), 10);
    timed(RegisterBenchmark("record_box", BM_record_box)->Arg(36500), 10);
    timed(RegisterBenchmark("delete_last", BM_delete_last)->Arg(36500)->Arg(1000000), 5);
    timed(RegisterBenchmark("delete_middle", BM_delete_middle)->Arg(1000)->Arg(36500)->Arg(1000000), 5);
    timed(RegisterBenchmark("click_wait/list", BM_click_wait_list)->Arg(1000000), 5);
    timed(RegisterBenchmark("click_wait/record", BM_click_wait_record)->Arg(1000000), 5);
    timed(RegisterBenchmark("click_wait/delete", BM_click_wait_delete)->Arg(1000000), 5);
}

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Repaints at once instead of at the next frame of a 60 Hz screen, so a
    // job's time is its work and not the phase of the frame clock.
    if (qEnvironmentVariableIsEmpty("QT_QPA_UPDATE_IDLE_TIME")) qputenv("QT_QPA_UPDATE_IDLE_TIME", "0");
    // For profiling by hand: ledger_bench --write-ledger FOLDER COUNT, then
    // perf record ledger_bench --startup-morvane FOLDER.
    if (argc == 4 && std::strcmp(argv[1], "--write-ledger") == 0)
        return morvane::build_layouts(), morvane::write_ledger(argv[2], std::atoll(argv[3])), 0;
    if (argc == 3 && std::strncmp(argv[1], "--startup-", 10) == 0)
        return morvane::startup_child(argv[1], argv[2], 1, argv);
    QApplication application(argc, argv);
    morvane::build_layouts();
    morvane::register_ledger_handlers();
    // Every message box is answered at once, so only the ledger's work counts.
    morvane::set_modal_responder([](const morvane::ModalRequest&) { return std::optional<int32_t>(0); });
    morvane::register_benchmarks();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    morvane::TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.print_summary();
    benchmark::Shutdown();
    return 0;
}
