#include "ledger/program_exit.h"

#include <cstdio>
#include <cstdlib>

#include "feedback/feedback_page.h"
#include "ledger/layouts.h"

namespace morvane {

void release_program() {
    end_feedback_session();
    release_layouts();
}

void end_program(int exit_code) {
    release_program();
    std::fflush(nullptr);
    std::exit(exit_code);
}

}  // namespace morvane
