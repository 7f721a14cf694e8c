// The reports on the real main window (offscreen) at 36,500 stored entries
// (ten years of daily use) and at 365,000: opening the statistics window and
// redrawing it for another year or month, each painted; a keystroke in the
// search box of the expense list and a change of its period. The floor is the
// least work the job needs: reading both record files and summing them for
// the window, and for a redraw summing the new period. Each row prints the
// job's time, its floor, their ratio and the target side by side.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "ledger/data_files.h"
#include "ledger/entry_kinds.h"
#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "ledger/list_finder.h"
#include "ledger/navigation.h"
#include "ledger/statistics_window.h"
#include "ledger/stored_entries.h"
#include "reports/ledger_figures.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/qt_text.h"
#include "ui/widget_ops.h"
#include "values/gbk.h"
#include "ui/test_seam.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/program_directory.h"
#include "values/text_file.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double milliseconds_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

const char* const ways[] = {"午饭", "晚饭", "交通", "房租", "水电", "话费", "衣服", "书", "礼物", "医药",
                            "超市", "水果", "电影", "旅行", "保险", "学费", "宠物", "维修", "咖啡", "其他"};

// A ledger of `count` entries, one expense every 2.4 hours with twenty ways,
// and one income of each month; made once per size in a folder of this run.
std::vector<std::string>& made_directories() {
    static std::vector<std::string> directories;
    return directories;
}

void prepare_ledger(int count) {
    const std::string directory =
        (fs::temp_directory_path() / ("morvane_insights_bench_" + std::to_string(getpid()) + "_" + std::to_string(count)))
            .string();
    fs::remove_all(directory);
    fs::create_directories(directory);
    made_directories().push_back(directory);
    set_program_directory(directory);
    create_record_file(data_file_path(expense_file), expense_layout());
    create_record_file(data_file_path(income_file), income_layout());
    create_record_file(data_file_path(balance_file), balance_layout());
    for (std::string_view preset : preset_files) write_whole_file(data_file_path(preset), {fresh_preset_content});
    const DateTime start = make_date_time(2017, 1, 1, 8);
    const int incomes = count / 300;
    open_record_file(data_file_path(expense_file));
    for (int i = 0; i < count - incomes; ++i) {
        add_blank_record();
        write_field("支出时间", TypedValue::of_date_time(start + i * 0.1 * 36500 / (count - incomes)));
        write_field("支出方式", TypedValue::of_text(ways[i % 20]));
        write_field("支出金额", TypedValue::of_integer(5 + i % 97));
        write_field("支出备注", TypedValue::of_text("无"));
    }
    close_record_file();
    open_record_file(data_file_path(income_file));
    for (int i = 0; i < incomes; ++i) {
        add_blank_record();
        write_field("支入时间", TypedValue::of_date_time(start + i * 3650.0 / incomes));
        write_field("支入方式", TypedValue::of_text(i % 12 ? "工资" : "奖金"));
        write_field("支入金额", TypedValue::of_integer(8000));
        write_field("支入备注", TypedValue::of_text("无"));
    }
    close_record_file();
}

void open_ledger(int count) {
    if (is_window_loaded(WindowId::main)) {
        destroy_window(WindowId::main);
        while (is_window_loaded(WindowId::main)) QCoreApplication::processEvents();
    }
    prepare_ledger(count);
    load_window(WindowId::main);
    QCoreApplication::processEvents();
}

// The charts lay themselves out in posted events: run them, then paint.
void paint(QWidget* window) {
    QCoreApplication::processEvents();
    window->repaint();
}

void report(benchmark::State& state, double job_ms, double floor_ms, double target_ms) {
    const double n = double(state.iterations());
    state.counters["job_ms"] = job_ms / n;
    state.counters["floor_ms"] = floor_ms / n;
    state.counters["job/floor"] = job_ms / floor_ms;
    state.counters["target_ms"] = target_ms;
    state.counters["entries"] = double(state.range(0));
}

void BM_open_statistics(benchmark::State& state) {
    open_ledger(int(state.range(0)));
    double job = 0, floor = 0;
    for (auto _ : state) {
        Clock::time_point start = Clock::now();
        const LedgerFigures figures(stored_entries(expense_kind()).entries, stored_entries(income_kind()).entries);
        benchmark::DoNotOptimize(figures.totals(2020, whole_year));
        floor += milliseconds_since(start);

        start = Clock::now();
        StatisticsWindow* window = open_statistics_window();
        paint(window);
        const double took = milliseconds_since(start);
        job += took;
        state.SetIterationTime(took / 1000.0);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    report(state, job, floor, 200);
}

// Alternates between two years (or two months), as a user going back and forth.
void BM_change_period(benchmark::State& state, bool of_year) {
    open_ledger(int(state.range(0)));
    StatisticsWindow* window = open_statistics_window();
    window->show_period(2020, 6);
    window->repaint();
    const LedgerFigures figures(stored_entries(expense_kind()).entries, stored_entries(income_kind()).entries);
    double job = 0, floor = 0;
    int turn = 0;
    for (auto _ : state) {
        const int year = of_year ? 2020 + (++turn % 2) : 2020;
        const int month = of_year ? 6 : 1 + (++turn % 12);
        Clock::time_point start = Clock::now();
        benchmark::DoNotOptimize(figures.months_of(year));
        benchmark::DoNotOptimize(figures.expense_ways(year, month));
        benchmark::DoNotOptimize(figures.income_ways(year, month));
        // A redraw has to paint the window's pixels anew in any case.
        for (QWidget* child : window->findChildren<QWidget*>()) child->update();
        paint(window);
        floor += milliseconds_since(start);

        start = Clock::now();
        window->show_period(year, month);
        paint(window);
        const double took = milliseconds_since(start);
        job += took;
        state.SetIterationTime(took / 1000.0);
    }
    report(state, job, floor, 50);
    window->close();
}

// Each keystroke in the search box, and each change of period, of the
// expense list with its find bar open, the list painted after it. Floor: a
// scan of the same rows' texts for the typed text, and a paint of the list.
QWidget* find_part(const char* name) {
    return find_bar(expense_kind())->findChild<QWidget*>(QString::fromLatin1(name));
}

void open_expense_list_with_bar(int count) {
    open_ledger(count);
    on_toolbar_button(2);
    QCoreApplication::processEvents();
    open_find_bar(expense_kind());
    QCoreApplication::processEvents();
}

std::vector<std::string> folded_rows() {
    std::vector<std::string> rows;
    const Widget list = main_widget("超级列表支出");
    for (int row = 0; row < list_row_count(list); ++row) {
        Text joined;
        for (int column = 0; column < 4; ++column) joined += list_cell_text(list, row, column) + "\x1f";
        rows.push_back(gbk_to_utf8(joined));
    }
    return rows;
}

void BM_search_keystroke(benchmark::State& state) {
    open_expense_list_with_bar(int(state.range(0)));
    auto* search = static_cast<QLineEdit*>(find_part("search"));
    QWidget* list = qt_widget(main_widget("超级列表支出"));
    const std::vector<std::string> rows = folded_rows();
    // Typing 午饭 and 12, and taking them back, one key at a time.
    const QString steps[] = {to_qt("午"), to_qt("午饭"), to_qt("午"), QString(), QStringLiteral("1"),
                             QStringLiteral("12"), QStringLiteral("1"), QString()};
    double job = 0, floor = 0;
    size_t step = 0;
    for (auto _ : state) {
        const QString& text = steps[step++ % std::size(steps)];
        Clock::time_point start = Clock::now();
        const QByteArray wanted = text.toUtf8();
        size_t found = 0;
        for (const std::string& row : rows) found += row.find(wanted.constData()) != std::string::npos;
        benchmark::DoNotOptimize(found);
        list->update();
        paint(list);
        floor += milliseconds_since(start);

        start = Clock::now();
        search->setText(text);
        paint(list);
        const double took = milliseconds_since(start);
        job += took;
        state.SetIterationTime(took / 1000.0);
    }
    report(state, job, floor, state.range(0) > 100000 ? 150 : 30);
}

void BM_period_change(benchmark::State& state) {
    open_expense_list_with_bar(int(state.range(0)));
    auto* period = static_cast<QComboBox*>(find_part("period"));
    QWidget* list = qt_widget(main_widget("超级列表支出"));
    const std::vector<std::string> rows = folded_rows();
    double job = 0, floor = 0;
    int turn = 0;
    for (auto _ : state) {
        const int index = 1 + turn++ % 4;  // 本月, 上月, 今年, 去年
        Clock::time_point start = Clock::now();
        size_t seen = 0;
        for (const std::string& row : rows) seen += row.size();
        benchmark::DoNotOptimize(seen);
        list->update();
        paint(list);
        floor += milliseconds_since(start);

        start = Clock::now();
        period->setCurrentIndex(index);
        emit period->activated(index);
        paint(list);
        const double took = milliseconds_since(start);
        job += took;
        state.SetIterationTime(took / 1000.0);
    }
    report(state, job, floor, state.range(0) > 100000 ? 150 : 30);
}

BENCHMARK(BM_search_keystroke)->Arg(36500)->Arg(365000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(24);
BENCHMARK(BM_period_change)->Arg(36500)->Arg(365000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_open_statistics)->Arg(36500)->Arg(365000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_change_period, year, true)->Arg(36500)->Arg(365000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK_CAPTURE(BM_change_period, month, false)->Arg(36500)->Arg(365000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    morvane::build_layouts();
    morvane::register_ledger_handlers();
    morvane::set_modal_responder([](const morvane::ModalRequest&) { return std::optional<int32_t>(0); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const std::string& directory : morvane::made_directories()) std::filesystem::remove_all(directory);
    return 0;
}
