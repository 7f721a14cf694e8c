#include "ledger/program_entry.h"

#include <QApplication>

#include "ledger/layouts.h"
#include "ledger/ledger_handlers.h"
#include "ledger/program_exit.h"
#include "ui/windows.h"
#include "values/data_directory.h"
#include "values/program_directory.h"

namespace morvane {

int run_morvane(int argc, char** argv) {
    QApplication application(argc, argv);
    install_chinese_qt_texts();
    init_program_directory();
    init_data_directory();
    install_fatal_error_box();
    build_layouts();
    register_ledger_handlers();
    load_window(WindowId::main);
    run_message_loop();
    release_program();
    return 0;
}

}  // namespace morvane
