// Program-wide settings of the widget layer: the themed look, the fatal error
// box and the message loop.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QStyleFactory>
#include <QTranslator>
#include <cstdio>

#include "ui/qt_text.h"
#include "ui/window_layout.h"
#include "ui/windows.h"
#include "values/fatal_error.h"
#include "values/gbk.h"

namespace morvane {

void switch_on_themed_look() {
    static bool switched_on = false;
    if (switched_on || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    switched_on = true;
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
}

void install_chinese_qt_texts() {
    static bool installed = false;
    if (installed || !QCoreApplication::instance()) return;
    installed = true;
    // Qt's widgets name months, weekdays and file dates by the default
    // locale: the calendars of the moment fields and the file dialog too.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(translator);
    } else {
        delete translator;
    }
}

void install_program_icon() {
    static bool installed = false;
    if (installed || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    installed = true;
    const char* prefix = window_layout(WindowId::main).icon;
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128})
        icon.addFile(QString::fromLatin1(prefix) + QString::number(size) + QStringLiteral(".png"), QSize(size, size));
    QApplication::setWindowIcon(icon);
}

void install_fatal_error_box() {
    set_fatal_error_handler([](int32_t code, const Text& message) {
        const Text text = fatal_error_text(code, message);
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            const std::string shown = gbk_to_utf8(text);  // the terminal reads UTF-8
            std::fwrite(shown.data(), 1, shown.size(), stderr);
            return;
        }
        install_chinese_qt_texts();
        install_program_icon();
        QMessageBox box(QMessageBox::Critical, to_qt(Text("错误")), crlf_to_lf(to_qt(text)), QMessageBox::Ok);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    });
}

int run_message_loop() { return QApplication::exec(); }

}  // namespace morvane
