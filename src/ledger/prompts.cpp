/*
 * Wraps message_box under the shared caption: tell drops the answer, and confirmed takes any
 * answer but OK as a no.
 */
#include "ledger/prompts.h"

#include "ui/windows.h"

namespace morvane {

void tell(const Text& text) { message_box(text, message_flags::information, prompt_caption); }

bool confirmed(const Text& question) {
    return message_box(question, message_flags::confirmation, prompt_caption) == message_result::ok;
}

}  // namespace morvane
