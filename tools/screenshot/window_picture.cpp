/*
 * Reads pixels from the primary screen, saves them as PNG and prints the outcome. The pixels are
 * taken as they stand at the call, so a window just shown needs settle first.
 */
#include "window_picture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <cstdio>

namespace morvane {
namespace {

bool report(bool ok, const QString& path) {
    std::fprintf(ok ? stdout : stderr, "%s %s\n", ok ? "wrote" : "cannot write", qPrintable(path));
    return ok;
}

// A null pixmap tells the caller that nothing could be read. The offscreen platform has a screen
// object too, so it is tested by name.
QPixmap screen_area(const QRect& area) {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || QGuiApplication::platformName() == QStringLiteral("offscreen")) return QPixmap();
    return screen->grabWindow(0, area.x(), area.y(), area.width(), area.height());
}

}  // namespace

void settle(int milliseconds) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < milliseconds) QGuiApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool save_window_picture(QWidget* window, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    QPixmap picture = screen_area(window->frameGeometry());
    if (picture.isNull()) picture = window->grab();
    return report(picture.save(path, "PNG"), path);
}

bool save_screen_picture(const QRect& area, const QDir& out, const QString& name) {
    const QString path = out.filePath(name);
    const QPixmap picture = screen_area(area);
    // No widget is at hand to paint itself instead, so a null picture counts as a failure.
    return report(!picture.isNull() && picture.save(path, "PNG"), path);
}

}  // namespace morvane
