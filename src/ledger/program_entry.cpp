#include "ledger/program_entry.h"

#include <QApplication>

#include "ledger/data_files.h"
#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "ledger/program_exit.h"
#include "ui/font_configuration.h"
#include "ui/windows.h"
#include "values/data_directory.h"
#include "values/program_directory.h"
#include "values/text_file.h"

namespace morvane {

void start_morvane() {
    install_fatal_error_box();
    build_layouts();
    register_ledger_handlers();
    // A configured ledger asks no first-run question, so the themed look can
    // be on before the widgets exist: Qt then styles each widget once as it
    // is made, instead of restyling the whole window when the created
    // handler switches the look on (which then changes nothing).
    if (file_exists(data_file_path(expense_file))) switch_on_themed_look();
    load_window(WindowId::main);
}

int run_morvane(int argc, char** argv) {
    start_reading_font_configuration();
    QApplication application(argc, argv);
    install_chinese_qt_texts();
    init_program_directory();
    init_data_directory();
    start_morvane();
    run_message_loop();
    release_program();
    return 0;
}

}  // namespace morvane
