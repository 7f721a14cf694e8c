// The feedback page (page 1 of 高级选择夹1): the suggestion box with its
// default text, the anonymous check box and the submission as an e-mail to
// the author through the process's SMTP client and the settings of mail.ini.
#pragma once

#include "values/typed_value.h"

namespace morvane {

// The text 编辑框建议 offers when the page is shown.
const Text& feedback_default_text();

// The page has become current: the default text goes into 编辑框建议 when the
// box is empty or still holds the default text; what the user typed stays.
void show_feedback_default_text();

// Double-click on 编辑框建议: it becomes empty.
void clear_suggestion();

// Click on 选择框1: the contact prompt and box are shown unless it is ticked.
void toggle_contact_prompt();

// Click on 按钮1: checks the suggestion (and the contact unless anonymous),
// then mails it to the author; tells the user whether it was delivered and,
// when not, why.
void submit_feedback();

// The mail body for a contact text and a suggestion; an absent contact gives
// the anonymous form.
Text feedback_mail_body(const Text* contact, const Text& suggestion);

// Registers the page's handlers under the names the main window binds: the
// four above and the settings dialog's button.
void register_feedback_handlers();

// Ends the mail client's session if one is open (program exit).
void end_feedback_session();

}  // namespace morvane
