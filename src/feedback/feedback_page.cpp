/*
 * Runs the feedback form, from its default text to the mailed suggestion. The handlers registered
 * here lead to the page functions, which keep no state of their own but read and write the main
 * window's widgets. Submitting checks the input, builds the body and passes it to the delivery
 * with the process's mail client. That client's session outlasts the submission, so the program
 * ends it separately on exit.
 */
#include "feedback/feedback_page.h"

#include "feedback/feedback_delivery.h"
#include "feedback/mail_settings.h"
#include "feedback/mail_settings_dialog.h"
#include "feedback/smtp_client.h"
#include "ui/handlers.h"
#include "ui/properties.h"
#include "ui/text_guard.h"
#include "ui/windows.h"

namespace morvane {
namespace {

// Looked up on the first call and kept, so the main window's widgets must exist by then.
const Widget& suggestion_box() {
    static const Widget widget = main_widget("编辑框建议");
    return widget;
}

void inform(const Text& text, const char* caption) { message_box(text, message_flags::information, caption); }

}  // namespace

const Text& feedback_default_text() {
    static const Text text =
        "\r\n\r\n\r\n"
        "                   请点击此处输入您的建议或者提交BUG\r\n"
        "                    或者联系作者QQ：000000000\r\n"
        "                              感谢您的支持！\r\n"
        "                                             —Tesbo\r\n"
        "\r\n\r\n\r\n\r\n\r\n"
        "                                          小提示：用鼠标双击可清空内容哦~";
    return text;
}

// The comparison is exact: a default text with even one character changed counts as the user's own
// and stays.
void show_feedback_default_text() {
    const Text current = read_text(suggestion_box());
    if (current.empty() || current == feedback_default_text()) write_text(suggestion_box(), feedback_default_text());
}

void clear_suggestion() { write_text(suggestion_box(), Text()); }

void toggle_contact_prompt() {
    const bool shown = !read_bool(main_widget("选择框1"), prop::checked);
    write_bool(main_widget("编辑框1"), prop::visible, shown);
    write_bool(main_widget("标签1"), prop::visible, shown);
}

// Null means anonymous and puts a fixed sentence in place of the contact; an empty contact that is
// not null would leave the line blank.
Text feedback_mail_body(const Text* contact, const Text& suggestion) {
    if (!contact) return Text("相关联系方式：此人很懒，没有留下任何联系方式。\r\n建议\\BUG：") + suggestion;
    return Text("相关联系方式：") + *contact + "\r\n建议\\BUG：" + suggestion;
}

// Each check that fails tells the user and returns before anything is sent, leaving the boxes as
// they were.
void submit_feedback() {
    if (read_text(suggestion_box()).empty()) {
        inform("请填写您对本软件的建议或者BUG！\r\n\r\n小提示：用鼠标双击可清空内容哦~", "发送错误");
        return;
    }
    const Widget contact_box = main_widget("编辑框1");
    // When anonymous, the contact box is hidden and may hold leftover text, so the check below
    // names the suggestion box twice instead of letting that text block the mail.
    const bool anonymous = read_bool(main_widget("选择框1"), prop::checked);
    // The mail is GBK like every text: a character it cannot carry is refused, not sent as "?".
    if (!box_texts_fit_gbk({suggestion_box(), anonymous ? suggestion_box() : contact_box}, "发送错误")) return;
    Text body;
    if (anonymous) {
        body = feedback_mail_body(nullptr, read_text(suggestion_box()));
    } else {
        if (read_text(contact_box).empty()) {
            inform("请留下您的联系方式，任意邮箱或者QQ号码", "提示");
            return;
        }
        const Text contact = read_text(contact_box);
        body = feedback_mail_body(&contact, read_text(suggestion_box()));
    }
    // Empty means delivered; otherwise the text is the reason and is shown to the user as it is.
    const Text failure = deliver_feedback_mail(smtp_client(), mail_settings_path(), body);
    if (failure.empty())
        inform("感谢您的建议，我们将尽快测试并修复您所提交的BUG", "发送成功");
    else
        inform(failure, "发送失败");
}

// The main window binds by these names, so renaming one here needs the same change there.
void register_feedback_handlers() {
    register_handler("clear_suggestion", [](const EventInfo&) { clear_suggestion(); });
    register_handler("toggle_contact_prompt", [](const EventInfo&) { toggle_contact_prompt(); });
    register_handler("submit_feedback", [](const EventInfo&) { submit_feedback(); });
    register_handler("open_mail_settings", [](const EventInfo&) { open_mail_settings(); });
}

void end_feedback_session() { end_smtp_session(); }

}  // namespace morvane
