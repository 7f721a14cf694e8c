// Loads the main window and the about window from their layouts, with no
// handlers but the about window's own, and saves PNG pictures of them into
// the folder given: every page of the main window, the mail settings dialog,
// the about window, and the whole screen while both are open.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "feedback/feedback_page.h"
#include "feedback/mail_settings_dialog.h"
#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/widget_ops.h"
#include "ui/windows.h"
#include "window_picture.h"

using namespace morvane;

namespace {

bool save(QWidget* window, const QDir& out, const QString& name) { return save_window_picture(window, out, name); }

// Content as a user sees it after a while, so that the pictures show how
// the lists, the log, the ticker and the feedback text fit their boxes.
void fill_sample_content() {
    const char* rows[][4] = {
        {"2026年12月21日9时5分3秒", "午饭", "12", "无"},
        {"2026年12月21日12时30分45秒", "房租", "2300", "十二月的房租，已转账给房东"},
        {"2026年12月21日18时2分10秒", "超市", "-5", "退货"},
    };
    for (const char* list : {"超级列表支出", "超级列表支入"}) {
        for (const auto& row : rows) {
            const int32_t index = list_insert_row(main_widget(list));
            for (int column = 0; column < 4; ++column) list_set_cell_text(main_widget(list), index, column, row[column]);
        }
    }
    for (int i = 0; i < 6; ++i) {
        edit_append_text(main_widget("编辑框当前操作"),
                         "支出—2026年12月21日12时30分" + std::to_string(i) + "秒_午饭_12.5_\r\n");
        panel_write_lines(main_widget("画板历史记录"),
                          "2026年12月21日12时30分" + std::to_string(i) + "秒——午饭——12——无");
    }
    write_text(main_widget("编辑框建议"), feedback_default_text());
}

// The mail settings dialog as the feedback page's button opens it over a
// stored file: the password field empty, with its hint.
bool save_mail_settings_dialog(QWidget* main_window, const QDir& out) {
    MailSettings stored;
    stored.smtp_server = "smtp.example.com";
    stored.smtp_port = 587;
    stored.smtp_user = "feedback@example.com";
    stored.smtp_password = "stored";
    stored.mail_from = "反馈 <feedback@example.com>";
    stored.mail_to = "author@example.com";
    MailSettingsDialog dialog("/home/user/.local/share/morvane/mail.ini", stored, main_window);
    dialog.show();
    settle();
    return save(&dialog, out, QStringLiteral("mail_settings.png"));
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    switch_on_themed_look();
    load_window(WindowId::main);
    fill_sample_content();
    QWidget* main_window = qt_widget(window_widget(WindowId::main));

    bool ok = true;
    QTimer::singleShot(800, [&] {
        for (int page = 0; page < 5; ++page) {
            write_integer(main_widget("高级选择夹1"), prop::current_page, page);
            if (page == 1) {
                // The bottom strip shows once the first page switch has happened.
                for (const char* name : {"画板历史记录", "编辑框当前操作", "标签余额", "分组框2"}) {
                    write_bool(main_widget(name), prop::visible, true);
                }
            }
            settle(150);
            ok &= save(main_window, out, QStringLiteral("main_page%1.png").arg(page));
        }
        ok &= save_mail_settings_dialog(main_window, out);
        QTimer::singleShot(800, [&] {
            ok &= save(qt_widget(window_widget(WindowId::about)), out, QStringLiteral("about.png"));
            if (QScreen* screen = QGuiApplication::primaryScreen()) {
                const QString path = out.filePath(QStringLiteral("screen.png"));
                ok &= screen->grabWindow(0).save(path, "PNG");
                std::printf("wrote %s\n", qPrintable(path));
            }
            destroy_window(WindowId::about);
            QTimer::singleShot(100, [] { destroy_window(WindowId::main); });
        });
        open_about_window();
    });
    run_message_loop();
    return ok ? 0 : 1;
}
