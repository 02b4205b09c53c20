/*
 * Finds the window's icons by name and draws those for which the application has no picture.
 * named() asks Pictures first and then a table from names to drawing functions; forName() sends
 * file types to the application's icon lookup, behind a bounded cache, and hands other names to
 * named(). The drawing functions share draw() as their canvas, and the toolbar faces share
 * button() on top of it. Pixmaps need a running QGuiApplication, so nothing here may be called
 * from a static initialiser.
 */
#include "ui/main_window/WindowPictures.h"

#include "app/Main.h"
#include "core/desktop/Pictures.h"
#include "crawler/worker/PictureNames.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <functional>

namespace {

QPixmap draw(int w, int h, const std::function<void(QPainter&)>& fn) {
    QPixmap pm(w, h);
    // A new QPixmap holds undefined pixels; without this fill the area around the shape would show
    // them.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    fn(p);
    return pm;
}

// A round toolbar button face of the given colour with a white glyph drawn on top.
QPixmap button(QColor colour, const std::function<void(QPainter&)>& glyph) {
    // Glyphs draw in this 32 by 32 space. The disc spans 2 to 30 both ways, so its centre, and
    // that of most glyphs, is (16, 16).
    return draw(32, 32, [&](QPainter& p) {
        p.setPen(colour.darker(130));
        p.setBrush(colour);
        p.drawEllipse(QRectF(2, 2, 28, 28));
        // Pen and brush are ready for the glyph: line glyphs use them as they are, solid ones drop
        // the pen to keep exact edges, and outlined ones drop the brush.
        p.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::white);
        glyph(p);
    });
}

// The left body stays at x 0 to 7. The right one spans 9 to 15 when plugged, where the prongs (7
// to 9) touch it, and 13 to 19 when not, where prongs ending at 10 leave a gap of 3.
QPixmap plug(bool plugged) {
    return draw(22, 11, [&](QPainter& p) {
        const QColor c = plugged ? QColor(0x2E, 0x9E, 0x3A) : QColor(0x99, 0x99, 0x99);
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawRoundedRect(QRectF(0, 3, 7, 5), 1, 1);
        p.drawRoundedRect(QRectF(plugged ? 9 : 13, 2, 6, 7), 1, 1);
        p.setPen(QPen(c, 1.5));
        p.drawLine(QPointF(plugged ? 15 : 19, 5.5), QPointF(22, 5.5));
        p.drawLine(QPointF(7, 4.5), QPointF(plugged ? 9 : 10, 4.5));
        p.drawLine(QPointF(7, 6.5), QPointF(plugged ? 9 : 10, 6.5));
    });
}

} // namespace

namespace WindowPictures {

// The static is filled on the first call and copied out on later ones, which is cheap because
// QPixmap shares its data. The macro ends in a return, so it must be the last statement of a
// function. Commas in the drawing code do not split the argument because they sit inside the
// parentheses of the outer call.
#define HV_KEEP(expr)                                                                                        \
    static const QPixmap pm = (expr);                                                                        \
    return pm

QPixmap IconNote() {
    HV_KEEP(draw(16, 16, [](QPainter& p) {
        p.setPen(QColor(0x1F, 0x5F, 0xBF));
        p.setBrush(QColor(0x3B, 0x82, 0xF0));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(8, 7), QPointF(8, 12));
        p.drawPoint(QPointF(8, 4.5));
    }));
}

QPixmap IconStop() {
    HV_KEEP(draw(16, 16, [](QPainter& p) {
        p.setPen(QColor(0x9E, 0x1C, 0x1C));
        p.setBrush(QColor(0xD9, 0x30, 0x30));
        p.drawEllipse(QRectF(0.5, 0.5, 15, 15));
        p.setPen(QPen(Qt::white, 2));
        p.drawLine(QPointF(5, 5), QPointF(11, 11));
        p.drawLine(QPointF(11, 5), QPointF(5, 11));
    }));
}

QPixmap IconPlugged() {
    HV_KEEP(plug(true));
}
QPixmap IconUnplugged() {
    HV_KEEP(plug(false));
}

QPixmap IconLock() {
    HV_KEEP(draw(16, 16, [](QPainter& p) {
        p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1.6));
        p.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
        // this is the upper half. The box runs from y 1.5 to 10.5, so the arc ends at y 6, where
        // the two legs begin; the body, drawn last, covers their lower ends.
        p.drawArc(QRectF(4, 1.5, 8, 9), 0, 180 * 16);
        p.drawLine(QPointF(4, 6), QPointF(4, 8));
        p.drawLine(QPointF(12, 6), QPointF(12, 8));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD4, 0xA0, 0x17));
        p.drawRoundedRect(QRectF(2.5, 7, 11, 8), 1.5, 1.5);
    }));
}

QPixmap Icon_DoubleArrow() {
    HV_KEEP(draw(12, 14, [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x40, 0x40, 0x40));
        // The two triangles mirror each other about y 7: bases at 6 and 8, tips at 1.5 and 12.5.
        p.drawPolygon(QPolygonF({QPointF(2, 6), QPointF(6, 1.5), QPointF(10, 6)}));
        p.drawPolygon(QPolygonF({QPointF(2, 8), QPointF(6, 12.5), QPointF(10, 8)}));
    }));
}

QPixmap Icon_Menu_Server() {
    HV_KEEP(draw(16, 16, [](QPainter& p) {
        p.setPen(QColor(0x30, 0x50, 0x80));
        p.setBrush(QColor(0x6A, 0x9B, 0xD8));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        p.setBrush(Qt::NoBrush);
        // The narrow ellipse is the meridian and the line below it the equator of a globe.
        p.drawEllipse(QRectF(5, 1, 6, 14));
        p.drawLine(QPointF(1, 8), QPointF(15, 8));
    }));
}

QPixmap Icon_Menu_WebPage() {
    HV_KEEP(draw(16, 16, [](QPainter& p) {
        p.setPen(QColor(0x60, 0x60, 0x60));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(2.5, 0.5, 11, 15));
        p.setPen(QColor(0x6A, 0x9B, 0xD8));
        // Gives three text lines, at y 4, 7 and 10; the next step, 13, ends the loop.
        for (int y = 4; y <= 12; y += 3)
            p.drawLine(QPointF(5, y), QPointF(11, y));
    }));
}

QPixmap Btn_Run_Blue() {
    HV_KEEP(button(QColor(0x2F, 0x7B, 0xE0), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.drawPolygon(QPolygonF({QPointF(12, 9), QPointF(23, 16), QPointF(12, 23)}));
    }));
}

QPixmap Btn_Pause_Orange() {
    HV_KEEP(button(QColor(0xF0, 0x8A, 0x1C), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(11, 10, 4, 12));
        p.drawRect(QRectF(17, 10, 4, 12));
    }));
}

QPixmap Btn_Stop_Red() {
    HV_KEEP(button(QColor(0xD9, 0x30, 0x30), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.drawRect(QRectF(11, 11, 10, 10));
    }));
}

QPixmap Btn_Document_LightBlue() {
    HV_KEEP(button(QColor(0x5A, 0xB4, 0xEA), [](QPainter& p) {
        // Three lines at y 11, 16 and 21, centred on the disc.
        for (int y = 11; y <= 21; y += 5)
            p.drawLine(QPointF(11, y), QPointF(21, y));
    }));
}

QPixmap Btn_Contact_Brown() {
    HV_KEEP(button(QColor(0x9A, 0x66, 0x3A), [](QPainter& p) {
        p.setPen(Qt::NoPen);
        p.drawEllipse(QRectF(12.5, 8, 7, 7));
        QPainterPath body;
        body.moveTo(9, 24);
        // A cubic curve does not reach its control points: the shoulders peak at y (24 + 3 * 15 +
        // 3 * 15 + 24) / 8 = 17.25, which leaves a gap under the head, whose box ends at 15.
        body.cubicTo(9, 15, 23, 15, 23, 24);
        body.closeSubpath();
        p.drawPath(body);
    }));
}

QPixmap Btn_Download_Folder_Green() {
    HV_KEEP(button(QColor(0x3C, 0xA5, 0x4A), [](QPainter& p) {
        p.drawLine(QPointF(16, 8), QPointF(16, 19));
        p.drawLine(QPointF(11, 14), QPointF(16, 19));
        p.drawLine(QPointF(21, 14), QPointF(16, 19));
        p.drawLine(QPointF(10, 23), QPointF(22, 23));
    }));
}

QPixmap Btn_Support_Blue() {
    HV_KEEP(button(QColor(0x2F, 0x7B, 0xE0), [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        // The hook of the question mark: it starts 30 degrees below three o'clock and runs 210
        // degrees counterclockwise over the top to nine o'clock.
        p.drawArc(QRectF(11.5, 8, 9, 8), -30 * 16, 210 * 16);
        p.drawLine(QPointF(16, 16), QPointF(16, 19));
        p.drawPoint(QPointF(16, 23));
    }));
}

QPixmap Btn_Prefs() {
    HV_KEEP(button(QColor(0x70, 0x70, 0x78), [](QPainter& p) {
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(12, 12, 8, 8));
        for (int i = 0; i < 8; ++i) {
            // Each tooth starts from the saved state; without save and restore the shifts and
            // turns would add up from one tooth to the next. The eight teeth stand 45 degrees
            // apart, from radius 6 to 8, around a ring of radius 4.
            p.save();
            p.translate(16, 16);
            p.rotate(i * 45);
            p.drawLine(QPointF(0, -6), QPointF(0, -8));
            p.restore();
        }
    }));
}

#undef HV_KEEP

QIcon named(const QString& name) {
    const QIcon& own = Pictures::byName(name);
    if (!own.isNull()) return own;
    // The keys are the names callers ask for, which need not match the function: Icon_Locked_Grey
    // leads to IconLock. Function pointers are stored, so a picture is drawn when it is first
    // wanted and not when the table is built.
    static const QHash<QString, QPixmap (*)()> drawings = {
        {QStringLiteral("IconNote"), &IconNote},
        {QStringLiteral("IconStop"), &IconStop},
        {QStringLiteral("IconPlugged"), &IconPlugged},
        {QStringLiteral("IconUnplugged"), &IconUnplugged},
        {QStringLiteral("Icon_Locked_Grey"), &IconLock},
        {QStringLiteral("Icon_DoubleArrow"), &Icon_DoubleArrow},
        {QStringLiteral("Icon_Menu_Server"), &Icon_Menu_Server},
        {QStringLiteral("Icon_Menu_WebPage"), &Icon_Menu_WebPage},
        {QStringLiteral("Btn_Run_Blue"), &Btn_Run_Blue},
        {QStringLiteral("Btn_Pause_Orange"), &Btn_Pause_Orange},
        {QStringLiteral("Btn_Stop_Red"), &Btn_Stop_Red},
        {QStringLiteral("Btn_Document_LightBlue"), &Btn_Document_LightBlue},
        {QStringLiteral("Btn_Contact_Brown"), &Btn_Contact_Brown},
        {QStringLiteral("Btn_Download_Folder_Green"), &Btn_Download_Folder_Green},
        {QStringLiteral("Btn_Support_Blue"), &Btn_Support_Blue},
        {QStringLiteral("Btn_Prefs"), &Btn_Prefs},
    };
    // An absent key gives a null pointer, so an unknown name ends as a null icon.
    const auto draw = drawings.value(name);
    return draw ? QIcon(draw()) : QIcon();
}

QIcon forName(const QString& name) {
    if (name.isEmpty()) return QIcon();
    if (!PictureNames::isFileType(name)) return named(name);
    // The list paints its visible rows many times a second, and a crawl meets a handful of types
    // thousands of times.
    static QHash<QString, QIcon> kept;
    if (const auto it = kept.constFind(name); it != kept.constEnd()) return it.value();
    Main* app = App();
    // Nothing is kept on this way out, so the lookup works as soon as the application object is
    // there.
    if (!app) return QIcon();
    const QIcon icon = app->Map_SetIcon(QString(), PictureNames::sampleOf(name), 1, 16, 32);
    if (icon.isNull()) return icon;
    // Names come from crawled pages: an odd site must not grow this without end.
    if (kept.size() >= 64) kept.clear();
    // With 64 types kept, the next new one empties the table and becomes its single entry; types
    // still on screen are simply looked up again.
    kept.insert(name, icon);
    return icon;
}

} // namespace WindowPictures
