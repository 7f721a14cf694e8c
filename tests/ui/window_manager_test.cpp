// The two windows on a real X server under a real window manager (openbox),
// which adds its frame and tells its size only once it has taken the window
// on: the whole rectangle, frame included, keeps the layout's size and lies
// in the middle of the screen, as the X server and the window manager
// report it. CTest runs it under openbox; it holds under icewm as well.
#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include "ui/handlers.h"
#include "ui/test_seam.h"
#include "ui/windows.h"

namespace morvane::testing {
namespace {

// Runs an X tool and gives its output.
QString run_tool(const QString& program, const QStringList& arguments) {
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(5000);
    return QString::fromLocal8Bit(tool.readAllStandardOutput());
}

int field(const QString& report, const QString& name) {
    const QRegularExpression pattern(QRegularExpression::escape(name) + QStringLiteral(":\\s+(-?\\d+)"));
    return pattern.match(report).captured(1).toInt();
}

// The whole window rectangle as the X server and the window manager tell it:
// the client window's place and size grown by the frame extents that the
// window manager announces on it.
QRect frame_rectangle(WId client) {
    const QString id = QString::number(client);
    const QString info = run_tool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    const QRect inner(field(info, QStringLiteral("Absolute upper-left X")), field(info, QStringLiteral("Absolute upper-left Y")),
                      field(info, QStringLiteral("Width")), field(info, QStringLiteral("Height")));
    const QString extents = run_tool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("_NET_FRAME_EXTENTS")});
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)")).match(extents);
    if (!m.hasMatch()) return inner;
    return inner.adjusted(-m.captured(1).toInt(), -m.captured(3).toInt(), m.captured(2).toInt(), m.captured(4).toInt());
}

bool centred(const QRect& frame) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    return std::abs(frame.center().x() - screen.center().x()) <= 1 &&
           std::abs(frame.center().y() - screen.center().y()) <= 1;
}

// Waits until the window manager has framed the window and the window has
// followed its frame in size and place; a loaded machine may take seconds.
QRect framed_rectangle(QWidget* window, QSize expected) {
    QRect frame;
    for (int i = 0; i < 200; ++i) {
        QTest::qWait(50);
        frame = frame_rectangle(window->winId());
        if (window->windowHandle()->frameMargins() != QMargins() && frame.size() == expected && centred(frame)) break;
    }
    QTest::qWait(100);
    return frame_rectangle(window->winId());
}

void expect_whole_and_centred(QWidget* window, QSize whole, const char* which) {
    const QRect frame = framed_rectangle(window, whole);
    EXPECT_NE(window->windowHandle()->frameMargins(), QMargins()) << which << ": the window manager gave no frame";
    EXPECT_EQ(frame.size(), whole) << which << ": " << frame.width() << "x" << frame.height();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE(std::abs(frame.center().x() - screen.center().x()), 1) << which << " at x " << frame.x();
    EXPECT_LE(std::abs(frame.center().y() - screen.center().y()), 1) << which << " at y " << frame.y();
}

TEST(UnderAWindowManager, BothWindowsAreTheirWholeSizeAndCentred) {
    reset_handlers();
    ASSERT_TRUE(load_window(WindowId::main));
    QWidget* main_window = qt_widget(window_widget(WindowId::main));
    expect_whole_and_centred(main_window, QSize(703, 500), "main window");

    bool about_checked = false;
    set_modal_responder([&](const ModalRequest& request) -> std::optional<int32_t> {
        if (request.kind != ModalRequest::Kind::dialog) return 0;
        expect_whole_and_centred(qt_widget(window_widget(WindowId::about)), QSize(432, 315), "about window");
        about_checked = true;
        return 0;
    });
    open_about_window();
    EXPECT_TRUE(about_checked);
    set_modal_responder({});

    // A move by the user stays: the frame is known by now and does not change.
    main_window->move(20, 30);
    QTest::qWait(300);
    EXPECT_EQ(frame_rectangle(main_window->winId()).topLeft(), QPoint(20, 30));
    main_window->close();
}

}  // namespace
}  // namespace morvane::testing

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
