/*
 * Both fonts start from the application's own, so whatever is not set here, such as style hints,
 * carries over from it.
 */
#include "ui/window_fonts.h"

#include <QApplication>

#include "ui/qt_text.h"

namespace morvane {

QFont default_gui_font() {
    QFont font = QApplication::font();
    font.setPixelSize(12);
    return font;
}

QFont asked_font(const char* gbk_family, int pixel_size) {
    QFont font = default_gui_font();
    // Qt tries these in order, so the later names serve only when the asked one is missing.
    font.setFamilies({to_qt(gbk_family), QStringLiteral("SimSun"), QStringLiteral("NSimSun"),
                      QStringLiteral("WenQuanYi Micro Hei"), QStringLiteral("Noto Sans CJK SC"),
                      QStringLiteral("Droid Sans Fallback")});
    font.setPixelSize(pixel_size);
    font.setWeight(QFont::Normal);
    return font;
}

}  // namespace morvane
