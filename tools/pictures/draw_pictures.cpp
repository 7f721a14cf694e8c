// Draws every picture of the program's windows and writes them into a folder:
// the window icon in eight sizes, the two pictures of the main window and the
// eight toolbar pictures. Run it again after changing a drawing:
//   QT_QPA_PLATFORM=offscreen build/<dir>/bin/morvane_draw_pictures src/ui/pictures
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <cstdio>
#include <functional>

namespace {

// lighter() and darker() below take percentages: 100 leaves a colour as it is, lighter(130)
// multiplies its brightness by 1.3 and darker(130) divides it by 1.3.
const QColor teal(0x1f, 0x8a, 0x8a);
const QColor deep_teal(0x12, 0x5e, 0x66);
const QColor gold(0xf2, 0xb7, 0x2e);
const QColor dark_gold(0xb9, 0x80, 0x12);
const QColor paper(0xfb, 0xfa, 0xf4);
const QColor ink(0x3a, 0x4a, 0x55);
const QColor red(0xd6, 0x45, 0x3d);
const QColor green(0x3c, 0xa5, 0x5c);
const QColor blue(0x2f, 0x78, 0xc4);

using Drawing = std::function<void(QPainter&)>;

// Draws in a square of `units` by `units` scaled to the picture's size.
QImage draw(int width, int height, double units_w, double units_h, const Drawing& drawing) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so whatever a drawing leaves uncovered would show
    // as noise without this.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Pen widths scale along with the coordinates. The icon is laid out in 128 units, so at 16
    // pixels the factor is 0.125 and its coin of radius 24 comes out 3 pixels in radius.
    painter.scale(width / units_w, height / units_h);
    drawing(painter);
    return image;
}

void coin(QPainter& p, QPointF centre, double radius) {
    // The highlight sits up and to the left of the centre by a third of the radius each way.
    // Widths are fractions of the radius too, so a coin keeps its proportions at any size.
    QRadialGradient shine(centre - QPointF(radius / 3, radius / 3), radius * 1.4);
    shine.setColorAt(0, gold.lighter(130));
    shine.setColorAt(1, gold);
    p.setPen(QPen(dark_gold, radius / 7));
    p.setBrush(shine);
    p.drawEllipse(centre, radius, radius);
    p.setPen(QPen(dark_gold, radius / 9));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, radius * 0.68, radius * 0.68);
}

// A flat coin seen from the side, for stacks.
void coin_layer(QPainter& p, double x, double y, double w, double h) {
    p.setPen(QPen(dark_gold, 1));
    p.setBrush(gold);
    // y is the height of the lid's centre, not the top of the layer. With y = 178 and h = 10 the
    // side runs from 178 to 184 and the lid from 174 to 182. The lid comes second to hide the
    // side's straight upper edge.
    p.drawRect(QRectF(x, y, w, h * 0.6));
    p.setBrush(gold.lighter(120));
    p.drawEllipse(QRectF(x, y - h * 0.4, w, h * 0.8));
}

void sheet(QPainter& p, QRectF r, int lines) {
    p.setPen(QPen(ink, 1.2));
    p.setBrush(paper);
    p.drawRoundedRect(r, 1.5, 1.5);
    p.setPen(QPen(ink.lighter(160), 1.2));
    for (int i = 0; i < lines; ++i) {
        // Spreads the lines over the height less 8 units of margin. A sheet 25 high with its top
        // at 3 and 5 lines gets a step of 3.4, so they run from 8 to 21.6. With no lines the loop
        // never reaches the division.
        const double y = r.top() + 5 + i * (r.height() - 8) / lines;
        p.drawLine(QPointF(r.left() + 3, y), QPointF(r.right() - 3, y));
    }
}

void badge(QPainter& p, QPointF centre, const QColor& colour, bool plus) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The radius is fixed in the 32-unit square of the toolbar pictures: a centre at 24 reaches
    // 31, and one much further out would be cut off at the edge.
    p.drawEllipse(centre, 7, 7);
    p.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(centre - QPointF(3.5, 0), centre + QPointF(3.5, 0));
    // The horizontal stroke alone reads as a minus; the vertical one makes it a plus.
    if (plus) p.drawLine(centre - QPointF(0, 3.5), centre + QPointF(0, 3.5));
}

// The icon: a ledger book on a teal tile with a coin in front.
void icon(QPainter& p) {
    QLinearGradient tile(0, 0, 0, 128);
    tile.setColorAt(0, teal.lighter(115));
    tile.setColorAt(1, deep_teal);
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(4, 4, 120, 120), 24, 24);
    p.setBrush(paper);
    p.setPen(QPen(ink, 3));
    p.drawRoundedRect(QRectF(26, 22, 62, 80), 6, 6);
    p.setPen(QPen(teal, 6));
    p.drawLine(QPointF(36, 24), QPointF(36, 100));
    p.setPen(QPen(ink.lighter(150), 4, Qt::SolidLine, Qt::RoundCap));
    for (int i = 0; i < 4; ++i) p.drawLine(QPointF(46, 40 + i * 14), QPointF(78, 40 + i * 14));
    // Last, so that it covers the lower right corner of the book and the ends of the lower text
    // lines.
    coin(p, QPointF(86, 86), 24);
}

void tool_feedback(QPainter& p) {
    p.setPen(QPen(blue.darker(130), 1.4));
    p.setBrush(paper);
    p.drawRoundedRect(QRectF(3, 8, 26, 18), 2, 2);
    p.setBrush(Qt::NoBrush);
    QPainterPath flap;
    flap.moveTo(3.5, 9);
    flap.lineTo(16, 19);
    flap.lineTo(28.5, 9);
    p.drawPath(flap);
    badge(p, QPointF(24, 24), blue, true);
}

void tool_expenses(QPainter& p) {
    sheet(p, QRectF(5, 3, 19, 25), 5);
    badge(p, QPointF(23, 23), red, false);
}

void tool_income(QPainter& p) {
    sheet(p, QRectF(5, 3, 19, 25), 5);
    badge(p, QPointF(23, 23), green, true);
}

void tool_new_entry(QPainter& p) {
    sheet(p, QRectF(4, 4, 19, 24), 4);
    // The pencil is drawn upright around the origin and then placed. Translating before rotating
    // makes it turn about (22, 14); its tip at (0, 10) lands near (15.6, 21.7), on the sheet. The
    // restore() below keeps this transform from later drawing.
    p.save();
    p.translate(22, 14);
    p.rotate(40);
    p.setPen(QPen(ink, 1));
    p.setBrush(gold);
    p.drawRect(QRectF(-2.5, -10, 5, 16));
    p.setBrush(red.lighter(130));
    p.drawRect(QRectF(-2.5, -12.5, 5, 3));
    QPainterPath tip;
    // Starts at 6, where the barrel ends (-10 + 16).
    tip.moveTo(-2.5, 6);
    tip.lineTo(2.5, 6);
    tip.lineTo(0, 10);
    tip.closeSubpath();
    p.setBrush(paper.darker(115));
    p.drawPath(tip);
    p.restore();
}

void tool_copy(QPainter& p) {
    sheet(p, QRectF(4, 3, 16, 20), 3);
    // The second sheet's opaque paper hides the part of the first that it overlaps, which makes
    // one appear to lie in front.
    sheet(p, QRectF(12, 9, 16, 20), 3);
}

void tool_delete(QPainter& p) {
    p.setPen(QPen(ink, 1.3));
    p.setBrush(QColor(0xc8, 0xd3, 0xd9));
    QPainterPath can;
    can.moveTo(8, 10);
    can.lineTo(24, 10);
    can.lineTo(22, 29);
    can.lineTo(10, 29);
    can.closeSubpath();
    p.drawPath(can);
    p.drawRoundedRect(QRectF(6, 6, 20, 4), 1, 1);
    p.drawRect(QRectF(13, 3, 6, 3));
    p.setPen(QPen(red, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 14), QPointF(20, 24));
    p.drawLine(QPointF(20, 14), QPointF(12, 24));
}

void tool_about(QPainter& p) {
    QRadialGradient disc(QPointF(12, 10), 18);
    disc.setColorAt(0, blue.lighter(140));
    disc.setColorAt(1, blue);
    p.setPen(QPen(blue.darker(140), 1));
    p.setBrush(disc);
    p.drawEllipse(QPointF(16, 16), 13, 13);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    // The dot and the stem below share the axis x = 16 and form a white "i".
    p.drawEllipse(QPointF(16, 9.5), 2.3, 2.3);
    p.drawRoundedRect(QRectF(14, 13, 4, 11), 1.5, 1.5);
}

void tool_exit(QPainter& p) {
    p.setPen(QPen(ink, 1.3));
    p.setBrush(QColor(0xb7, 0x86, 0x55));
    p.drawRect(QRectF(5, 3, 14, 26));
    p.setBrush(gold);
    p.drawEllipse(QPointF(16, 16), 1.4, 1.4);
    p.setPen(QPen(red, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawLine(QPointF(17, 16), QPointF(29, 16));
    p.drawLine(QPointF(25, 12), QPointF(29, 16));
    p.drawLine(QPointF(25, 20), QPointF(29, 16));
}

// The left column: coin stacks growing into a rising line, on a soft gradient.
void left_column(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 200);
    sky.setColorAt(0, QColor(0xe3, 0xf2, 0xf1));
    sky.setColorAt(1, QColor(0xb5, 0xda, 0xd6));
    p.fillRect(QRectF(0, 0, 160, 200), sky);
    const double heights[] = {3, 5, 8, 12};
    // Stacks are 28 wide at a step of 36, so the fourth spans 120 to 148 of the 160 units.
    for (int s = 0; s < 4; ++s) {
        const double x = 12 + s * 36;
        // From the bottom up, since each layer has to cover part of the lid below it. The step of
        // 8 is less than a layer's full height, so the layers overlap without a gap.
        for (int i = 0; i < heights[s]; ++i) coin_layer(p, x, 178 - i * 8, 28, 10);
    }
    p.setPen(QPen(deep_teal, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // drawPath() fills an open path as if it were closed, so the gold brush left by coin_layer()
    // would fill the area under the curve.
    p.setBrush(Qt::NoBrush);
    QPainterPath trend;
    trend.moveTo(14, 140);
    trend.cubicTo(50, 130, 80, 110, 146, 50);
    p.drawPath(trend);
    p.setBrush(deep_teal);
    QPainterPath head;
    // The curve's end at (146, 50) lies inside this triangle, so no gap shows between line and
    // head.
    head.moveTo(150, 44);
    head.lineTo(138, 48);
    head.lineTo(146, 57);
    head.closeSubpath();
    p.drawPath(head);
    coin(p, QPointF(40, 42), 18);
}

// The home page: the program's name over a quiet landscape of coins and a chart.
void home(QPainter& p) {
    QLinearGradient sky(0, 0, 0, 389);
    sky.setColorAt(0, QColor(0xf6, 0xfb, 0xfa));
    sky.setColorAt(1, QColor(0xa9, 0xd5, 0xd1));
    p.fillRect(QRectF(0, 0, 520, 389), sky);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 6; ++i) {
        p.setBrush(QColor(255, 255, 255, 60 + i * 10));
        // The circles alternate between heights 60 and 100 while growing in size and opacity. The
        // last, at x = 485 with radius 70, runs past the right edge and is clipped there.
        p.drawEllipse(QPointF(60 + i * 85, 60 + (i % 2) * 40), 40 + i * 6, 40 + i * 6);
    }
    QPainterPath hill;
    hill.moveTo(0, 300);
    hill.cubicTo(140, 250, 300, 330, 520, 270);
    // Going round by the two bottom corners makes the fill reach the lower edge of the picture.
    // The pen is still off, so the hill has no outline.
    hill.lineTo(520, 389);
    hill.lineTo(0, 389);
    hill.closeSubpath();
    p.setBrush(QColor(0x6f, 0xb8, 0xae));
    p.drawPath(hill);
    for (int s = 0; s < 5; ++s) {
        for (int i = 0; i < 2 + s * 2; ++i) coin_layer(p, 300 + s * 42, 300 - i * 9, 32, 12);
    }
    coin(p, QPointF(110, 250), 34);
    coin(p, QPointF(170, 280), 24);

    QFont title(QStringLiteral("DejaVu Sans"));
    // A size in pixels rather than points keeps the text independent of the screen's resolution,
    // so it fits its rectangle on any machine.
    title.setPixelSize(54);
    title.setBold(true);
    p.setFont(title);
    p.setPen(QColor(0, 0, 0, 40));
    // A faint shadow, 3 units right of and below the title. It has to come first, and its
    // rectangle is as wide as the title's so that centring keeps the offset exact.
    p.drawText(QRectF(3, 63, 520, 70), Qt::AlignHCenter, QStringLiteral("Morvane2.0"));
    p.setPen(deep_teal);
    p.drawText(QRectF(0, 60, 520, 70), Qt::AlignHCenter, QStringLiteral("Morvane2.0"));
    QFont subtitle(QStringLiteral("WenQuanYi Micro Hei"));
    subtitle.setPixelSize(22);
    p.setFont(subtitle);
    p.setPen(ink);
    // A u literal is UTF-16 whatever encoding the narrow literals are given.
    p.drawText(QRectF(0, 132, 520, 40), Qt::AlignHCenter, QString::fromUtf16(u"家庭收支  轻松记账"));
}

bool save(const QImage& image, const QString& path, const char* format, int quality = -1) {
    QImage out = image;
    // JPEG stores no alpha. Both pictures saved this way first fill their whole area with an
    // opaque gradient, so dropping the channel loses nothing.
    if (QByteArray(format) == "JPG") out = image.convertToFormat(QImage::Format_RGB32);
    if (!out.save(path, format, quality)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Drawing text needs the application object. It also takes Qt's own options, such as
    // -platform, out of argv, so the count is checked only afterwards.
    QGuiApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // The &= below still calls save() after a failure: the remaining pictures are written, and the
    // exit status reports 1 at the end. The output folder has to exist, as saving does not create
    // it.
    bool ok = true;
    // Each size is drawn afresh from the shapes rather than shrunk from one bitmap, which keeps
    // the edges sharp.
    for (int size : {16, 24, 32, 48, 64, 72, 96, 128}) {
        ok &= save(draw(size, size, 128, 128, icon), out.filePath(QStringLiteral("icon_%1.png").arg(size)), "PNG");
    }
    const std::pair<const char*, Drawing> tools[] = {
        {"tool_feedback", tool_feedback}, {"tool_expenses", tool_expenses}, {"tool_income", tool_income},
        {"tool_new_entry", tool_new_entry}, {"tool_copy", tool_copy}, {"tool_delete", tool_delete},
        {"tool_about", tool_about}, {"tool_exit", tool_exit},
    };
    for (const auto& [name, drawing] : tools) {
        ok &= save(draw(32, 32, 32, 32, drawing), out.filePath(QString::fromLatin1(name) + QStringLiteral(".png")), "PNG");
    }
    // Units equal pixels here and for the home page, so the scale is 1 and their coordinates can
    // be read as pixels.
    ok &= save(draw(160, 200, 160, 200, left_column), out.filePath(QStringLiteral("left_column.jpg")), "JPG", 90);
    ok &= save(draw(520, 389, 520, 389, home), out.filePath(QStringLiteral("home.jpg")), "JPG", 90);
    return ok ? 0 : 1;
}
