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
    // At once: running static destructors here would tear the windows down
    // under the still running handler, whose widgets they would then miss.
    std::fflush(nullptr);
    std::_Exit(exit_code);
}

}  // namespace morvane
