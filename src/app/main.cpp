// Placeholder entry point until the main window exists.
#include <QApplication>
#include <QMessageBox>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QMessageBox::information(nullptr, QString::fromUtf16(u"Morvane2.0"),
                             QString::fromUtf16(u"Morvane2.0 的主窗口尚在建造中。"));
    return 0;
}
