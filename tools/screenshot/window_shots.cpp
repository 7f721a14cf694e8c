// Loads the main window and the about window from their layouts, with no
// handlers but the about window's own, and saves PNG pictures of them into
// the folder given: every page of the main window, the about window, and the
// whole screen while both are open.
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <cstdio>

#include "ui/properties.h"
#include "ui/test_seam.h"
#include "ui/windows.h"

using namespace morvane;

namespace {

bool save(QWidget* window, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    const bool ok = window->grab().save(path, "PNG");
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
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
            QApplication::processEvents();
            ok &= save(main_window, out, QStringLiteral("main_page%1.png").arg(page));
        }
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
