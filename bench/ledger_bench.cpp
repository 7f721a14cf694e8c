// The ledger's costs on the real main window (offscreen) at 1,000, 10,000
// and 36,500 stored expenses (ten years of daily use): one recording without
// its message box, one rebuild of the expense list, and one deletion. Each iteration also
// lets the event loop run once, so that the list view's own work is counted.
#include <benchmark/benchmark.h>

#include <QAbstractItemView>
#include <QApplication>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "ledger/data_files.h"
#include "ledger/entry_kinds.h"
#include "ledger/entry_lists.h"
#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "ledger/recording.h"
#include "store/record_store.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "values/date_time.h"
#include "values/program_directory.h"
#include "values/text_file.h"

namespace morvane {
namespace {

namespace fs = std::filesystem;

// A ledger directory holding `count` expenses, made once per size.
void prepare_ledger(int count) {
    const std::string directory = "/tmp/morvane_ledger_bench_" + std::to_string(count);
    fs::remove_all(directory);
    fs::create_directories(directory);
    set_program_directory(directory);
    create_record_file(data_file_path(expense_file), expense_layout());
    create_record_file(data_file_path(income_file), income_layout());
    create_record_file(data_file_path(balance_file), balance_layout());
    for (std::string_view preset : preset_files) write_whole_file(data_file_path(preset), {fresh_preset_content});
    open_record_file(data_file_path(expense_file));
    const DateTime start = make_date_time(2015, 1, 1, 12);
    for (int i = 0; i < count; ++i) {
        add_blank_record();
        write_field("支出时间", TypedValue::of_date_time(start + i));
        write_field("支出方式", TypedValue::of_text("午饭"));
        write_field("支出金额", TypedValue::of_integer(12 + i % 50));
        write_field("支出备注", TypedValue::of_text("无"));
    }
    close_record_file();
}

// The main window over a prepared ledger, on the entry page.
void open_ledger(int count) {
    if (is_window_loaded(WindowId::main)) {
        destroy_window(WindowId::main);
        while (is_window_loaded(WindowId::main)) QCoreApplication::processEvents();
    }
    prepare_ledger(count);
    load_window(WindowId::main);
    write_integer(main_widget("高级选择夹1"), prop::current_page, 4);
    QCoreApplication::processEvents();
}

void BM_record_expense(benchmark::State& state) {
    open_ledger(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        write_text(main_widget(expense_kind().way_box), "午饭");
        write_text(main_widget(expense_kind().amount_box), "12");
        record_expense();
        QCoreApplication::processEvents();
    }
    state.counters["stored"] = static_cast<double>(state.range(0));
}

void BM_fill_expense_list(benchmark::State& state) {
    open_ledger(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        fill_expense_list();
        QCoreApplication::processEvents();
    }
}

// One deletion the user's way: the middle row of the expense list, confirmed,
// with its purge and the balance update that follows it.
void BM_delete_expense(benchmark::State& state) {
    open_ledger(static_cast<int>(state.range(0)));
    write_integer(main_widget("高级选择夹1"), prop::current_page, expense_kind().list_page);
    fill_expense_list();
    const Widget list = main_widget(expense_kind().list);
    for (auto _ : state) {
        QCoreApplication::processEvents();  // the rows reach the view in a batch
        auto* view = qobject_cast<QAbstractItemView*>(qt_widget(list));
        view->setCurrentIndex(view->model()->index(list_row_count(list) / 2, 0));  // as a click does
        delete_selected_entry();
        QCoreApplication::processEvents();
    }
    state.counters["rows_left"] = static_cast<double>(list_row_count(list));
}

BENCHMARK(BM_record_expense)->Arg(1000)->Arg(10000)->Arg(36500)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_fill_expense_list)->Arg(1000)->Arg(10000)->Arg(36500)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_delete_expense)->Arg(1000)->Arg(10000)->Arg(36500)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
}  // namespace morvane

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    morvane::build_layouts();
    morvane::register_ledger_handlers();
    // Every message box is answered at once, so only the ledger's work counts.
    morvane::set_modal_responder([](const morvane::ModalRequest&) { return std::optional<int32_t>(0); });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
