/*
 * Draws the toolbar pictures in code rather than loading image files. Each picture number maps to
 * one or more drawing routines on a 32-unit grid; several pictures are layered, with a pencil or a
 * busy dot painted after a gauge, keyboard or document so it sits on top. renderPicture scales the
 * grid to a pixel size, toolbarPicture collects four sizes into a QIcon and caches it by number,
 * and applicationIcon builds a gauge with a red needle the same way on each call.
 */
#include "shell/ui/ToolbarIcons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QtMath>

#include <map>

namespace brantel {

namespace {

// Everything is drawn on a 32 x 32 grid and scaled, so the pictures stay
// sharp on large toolbars.
constexpr int kGrid = 32;

// Shared outline colour; kBusy also serves the unload bar and the exit arrow.
const QColor kInk(40, 48, 60);
const QColor kBusy(214, 40, 40);

// The back shape carries the tab; the open front starts at x 7 and reaches out to x 30, so it
// leans out of the folder instead of covering it flat.
void drawFolder(QPainter& p, bool open)
{
    p.setPen(QPen(QColor(150, 110, 20), 1.2));
    p.setBrush(QColor(240, 196, 80));
    QPainterPath back;
    back.moveTo(3, 8);
    back.lineTo(12, 8);
    back.lineTo(14, 11);
    back.lineTo(27, 11);
    back.lineTo(27, 26);
    back.lineTo(3, 26);
    back.closeSubpath();
    p.drawPath(back);
    p.setBrush(QColor(252, 220, 120));
    QPolygonF front;
    if (open) front << QPointF(7, 15) << QPointF(30, 15) << QPointF(26, 26) << QPointF(3, 26);
    else front << QPointF(3, 14) << QPointF(27, 14) << QPointF(27, 26) << QPointF(3, 26);
    p.drawPolygon(front);
}

// The top-right corner is cut from (20,3) to (26,9) for the folded edge; the loop draws four text
// lines, at y 12, 16, 20 and 24.
void drawDocument(QPainter& p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    QPolygonF page;
    page << QPointF(7, 3) << QPointF(20, 3) << QPointF(26, 9) << QPointF(26, 29) << QPointF(7, 29);
    p.drawPolygon(page);
    p.setPen(QPen(QColor(150, 160, 175), 1.5));
    for (int y = 12; y <= 24; y += 4) p.drawLine(QPointF(10, y), QPointF(23, y));
}

// The white square is painted first so the grid lines (x 11, 17, 23 and y 9, 15, 21) and the axes
// sit on a plain ground.
void drawAxes(QPainter& p)
{
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 3, 25, 25));
    p.setPen(QPen(kInk, 1.6));
    p.drawLine(QPointF(5, 4), QPointF(5, 27));
    p.drawLine(QPointF(5, 27), QPointF(29, 27));
    p.setPen(QPen(QColor(205, 210, 218), 0.8));
    for (int x = 11; x < 29; x += 6) p.drawLine(QPointF(x, 4), QPointF(x, 26));
    for (int y = 9; y < 27; y += 6) p.drawLine(QPointF(6, y), QPointF(29, y));
}

// Both curves start at the bottom left; the rising one ends at y 6, while the falling one climbs
// and comes back down to y 12.
void drawFlowCurve(QPainter& p, const QColor& c, bool falling)
{
    QPainterPath curve;
    curve.moveTo(6, 25);
    if (falling) curve.cubicTo(12, 8, 18, 6, 28, 12);
    else curve.cubicTo(12, 18, 18, 8, 28, 6);
    p.setPen(QPen(c, 2.4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(curve);
}

// Seven ticks run from 210 down to -30 degrees in 40-degree steps; sines are negated because Qt's
// y grows downward. The needle is fixed at 40 degrees.
void drawGauge(QPainter& p, const QColor& needle)
{
    const QPointF c(15, 17);
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(236, 242, 248));
    p.drawEllipse(c, 12, 12);
    p.setPen(QPen(kInk, 1.0));
    for (int i = 0; i <= 6; ++i) {
        const double a = qDegreesToRadians(210.0 - i * 40.0);
        p.drawLine(c + QPointF(qCos(a) * 9, -qSin(a) * 9), c + QPointF(qCos(a) * 11, -qSin(a) * 11));
    }
    const double a = qDegreesToRadians(40.0);
    p.setPen(QPen(needle, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(c, c + QPointF(qCos(a) * 9, -qSin(a) * 9));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(c, 2, 2);
}

// Three rows of six keys, the middle row shifted 1.2 units right, plus a long bar below them.
void drawKeyboard(QPainter& p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(222, 226, 232));
    p.drawRoundedRect(QRectF(2, 10, 28, 15), 2, 2);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 98, 110));
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 6; ++col)
            p.drawRect(QRectF(4.5 + col * 4.2 + (row == 1 ? 1.2 : 0), 12.5 + row * 3.6, 2.8, 2.4));
    p.drawRect(QRectF(9, 22.5, 14, 1.8));
}

// save and restore keep the move and 45-degree turn from affecting whatever is drawn after the
// pencil.
void drawPencil(QPainter& p)
{
    p.save();
    p.translate(22, 12);
    p.rotate(45);
    p.setPen(QPen(QColor(90, 60, 20), 0.8));
    p.setBrush(QColor(250, 190, 40));
    p.drawRect(QRectF(-2.5, -11, 5, 14));
    p.setBrush(QColor(240, 150, 150));
    p.drawRect(QRectF(-2.5, -13, 5, 2));
    QPolygonF tip;
    tip << QPointF(-2.5, 3) << QPointF(2.5, 3) << QPointF(0, 8);
    p.setBrush(QColor(245, 222, 180));
    p.drawPolygon(tip);
    p.restore();
}

// The white outline keeps the dot apart from the picture underneath it in the top-right corner.
void drawBusyDot(QPainter& p)
{
    p.setPen(QPen(Qt::white, 1.2));
    p.setBrush(kBusy);
    p.drawEllipse(QPointF(26, 6), 5, 5);
}

// Three check marks with a line beside each, at y 12, 17 and 22.
void drawClipboard(QPainter& p)
{
    p.setPen(QPen(QColor(110, 80, 40), 1.2));
    p.setBrush(QColor(200, 160, 100));
    p.drawRoundedRect(QRectF(5, 4, 21, 26), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 8, 15, 19));
    p.setBrush(QColor(150, 155, 165));
    p.drawRoundedRect(QRectF(11, 2, 9, 5), 1.5, 1.5);
    p.setPen(QPen(QColor(60, 130, 70), 1.8));
    for (int y = 12; y <= 22; y += 5) {
        p.drawLine(QPointF(10, y), QPointF(11.5, y + 1.5));
        p.drawLine(QPointF(11.5, y + 1.5), QPointF(14, y - 1.5));
    }
    p.setPen(QPen(QColor(150, 160, 175), 1.4));
    for (int y = 12; y <= 22; y += 5) p.drawLine(QPointF(16, y), QPointF(21, y));
}

// Off draws the same shape in greys, so the two states differ only in colour.
void drawPalette(QPainter& p, bool on)
{
    p.setPen(QPen(on ? QColor(120, 90, 50) : QColor(150, 150, 150), 1.2));
    p.setBrush(on ? QColor(238, 214, 170) : QColor(220, 220, 220));
    p.drawEllipse(QRectF(3, 5, 26, 22));
    const QColor dots[] = {QColor(220, 40, 40), QColor(40, 110, 220), QColor(40, 170, 70), QColor(240, 200, 30)};
    const QPointF at[] = {{10, 11}, {17, 9.5}, {23, 13}, {22, 20}};
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 4; ++i) {
        p.setBrush(on ? dots[i] : QColor(165, 165, 165));
        p.drawEllipse(at[i], 2.8, 2.8);
    }
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(11, 20), 3, 3);
}

// "Close (Unload)": a closed folder with a bar across.
void drawUnload(QPainter& p)
{
    drawFolder(p, false);
    p.setPen(QPen(kBusy, 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(12, 20), QPointF(24, 20));
}

void drawDisk(QPainter& p)
{
    p.setPen(QPen(QColor(20, 40, 90), 1.2));
    p.setBrush(QColor(50, 90, 170));
    QPolygonF disk;
    disk << QPointF(4, 4) << QPointF(25, 4) << QPointF(28, 7) << QPointF(28, 28) << QPointF(4, 28);
    p.drawPolygon(disk);
    p.setBrush(QColor(225, 230, 238));
    p.drawRect(QRectF(9, 4, 13, 8));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(8, 17, 16, 11));
    p.setPen(QPen(QColor(150, 160, 175), 1.2));
    p.drawLine(QPointF(11, 21), QPointF(21, 21));
    p.drawLine(QPointF(11, 24), QPointF(21, 24));
}

void drawPrinter(QPainter& p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 3, 14, 10));
    p.setBrush(QColor(170, 176, 186));
    p.drawRoundedRect(QRectF(3, 12, 26, 11), 2, 2);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(9, 19, 14, 10));
    p.setPen(QPen(QColor(150, 160, 175), 1.2));
    p.drawLine(QPointF(11, 23), QPointF(21, 23));
    p.drawLine(QPointF(11, 26), QPointF(19, 26));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 190, 80));
    p.drawEllipse(QPointF(25, 15.5), 1.5, 1.5);
}

// A port map: a grid of cells shaded by flow.
void drawPortMap(QPainter& p)
{
    p.setPen(QPen(kInk, 0.8));
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // At row 0, column 0 v is 255 (white); at row 1, column 1 it is 255 - 28 * 6 = 87; at
            // row 3, column 3 it drops to -9 and qBound holds it at 0, as the blue part v - 80 is
            // held for most cells.
            const int v = 255 - (r * 3 + c * 5 + (r == c ? 20 : 0)) * 6;
            p.setBrush(QColor(255, qBound(0, v, 255), qBound(0, v - 80, 255)));
            p.drawRect(QRectF(4 + c * 6, 4 + r * 6, 6, 6));
        }
    p.setPen(QPen(QColor(30, 90, 200), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QRectF(3, 3, 26, 26));
}

void drawCarbGraph(QPainter& p)
{
    drawAxes(p);
    drawFlowCurve(p, QColor(220, 110, 20), true);
    p.setPen(QPen(QColor(220, 110, 20), 1.4));
    p.drawLine(QPointF(6, 22), QPointF(28, 20));
}

// The red curve is drawn over the blue one, then the blue curve again 5 units lower; save and
// restore undo the shift.
void drawHeadGraph(QPainter& p)
{
    drawAxes(p);
    drawFlowCurve(p, QColor(30, 90, 200), false);
    drawFlowCurve(p, QColor(200, 40, 40), false);
    p.save();
    p.translate(0, 5);
    drawFlowCurve(p, QColor(30, 90, 200), false);
    p.restore();
}

// "UnZoom": a magnifier with a minus sign.
void drawUnzoom(QPainter& p)
{
    p.setPen(QPen(kInk, 2));
    p.setBrush(QColor(225, 238, 250));
    p.drawEllipse(QPointF(13, 13), 9, 9);
    p.setPen(QPen(kInk, 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(20, 20), QPointF(28, 28));
    p.setPen(QPen(QColor(30, 90, 200), 2.4));
    p.drawLine(QPointF(8.5, 13), QPointF(17.5, 13));
}

// "Close Window": a door with an arrow out of it.
void drawExit(QPainter& p)
{
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(QColor(160, 110, 60));
    p.drawRect(QRectF(5, 3, 15, 26));
    p.setBrush(QColor(250, 220, 120));
    p.drawEllipse(QPointF(17, 16), 1.3, 1.3);
    p.setPen(QPen(kBusy, 2.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(18, 22), QPointF(29, 22));
    p.drawLine(QPointF(25, 18), QPointF(29, 22));
    p.drawLine(QPointF(25, 26), QPointF(29, 22));
}

// The picture of each number of the toolbar's image list.
void paintPicture(QPainter& p, int picture)
{
    const QColor gaugeNeedle(30, 140, 60);
    switch (picture) {
    case 1: drawFolder(p, true); break;
    case 2: drawUnload(p); break;
    case 3: drawDisk(p); break;
    case 4: drawPrinter(p); break;
    case 5: drawPortMap(p); break;
    case 6: drawCarbGraph(p); break;
    case 7: drawHeadGraph(p); break;
    case 8: drawGauge(p, gaugeNeedle); break;
    case 9: drawPalette(p, true); break;
    case 10: drawPalette(p, false); break;
    case 11: drawUnzoom(p); break;
    case 12: drawKeyboard(p); break;
    case 13: drawClipboard(p); break;
    case 14: drawExit(p); break;
    case 15:
        drawGauge(p, gaugeNeedle);
        drawBusyDot(p);
        break;
    case 16:
        drawKeyboard(p);
        drawPencil(p);
        break;
    case 17:
        drawGauge(p, gaugeNeedle);
        drawPencil(p);
        break;
    case 18:
        drawDocument(p);
        drawPencil(p);
        break;
    case 21:
        drawGauge(p, gaugeNeedle);
        drawPencil(p);
        drawBusyDot(p);
        break;
    case 22:
        drawKeyboard(p);
        drawPencil(p);
        drawBusyDot(p);
        break;
    case 23:
        drawKeyboard(p);
        drawBusyDot(p);
        break;
    default: break;
    }
}

QPixmap renderPicture(int picture, int size)
{
    QPixmap pm(size, size);
    // Transparent first, so only the drawn shapes show on the toolbar.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // A 48-pixel picture scales by 48 / 32 = 1.5.
    p.scale(double(size) / kGrid, double(size) / kGrid);
    paintPicture(p, picture);
    return pm;
}

}  // namespace

QIcon toolbarPicture(int picture)
{
    // Each number is painted once per process; later calls return the stored icon.
    static std::map<int, QIcon> cache;
    auto it = cache.find(picture);
    if (it != cache.end()) return it->second;
    QIcon icon;
    // Numbers outside 1..18 and 21..23 get an empty icon, which is cached too; the four sizes let
    // Qt pick the closest one for the toolbar.
    if ((picture >= 1 && picture <= 18) || (picture >= 21 && picture <= 23))
        for (int size : {16, 24, 32, 48}) icon.addPixmap(renderPicture(picture, size));
    cache.emplace(picture, icon);
    return icon;
}

// Not cached: each call paints four new pixmaps.
QIcon applicationIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48, 64}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(double(size) / kGrid, double(size) / kGrid);
        drawGauge(p, QColor(214, 40, 40));
        icon.addPixmap(pm);
    }
    return icon;
}

}  // namespace brantel
