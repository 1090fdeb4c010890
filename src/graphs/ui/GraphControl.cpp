/*
 * A widget that stores Y scales, the X axis, a zoom window, four cursor values and a list of
 * curves, and paints them all through Render. SetZoom and RedrawAll clear the curves and emit
 * DrawAllGraphs; its handler refills the list with DrawLine and DrawPoints, each of which
 * schedules a repaint unless HoldRedraw is set. Render derives the plot rectangle from the font
 * height, then draws the axes, frame, curves and cursors. paintEvent, RenderImage and SaveToFile
 * all paint through Render. While HoldRedraw is set, RedrawAll does nothing and the old curves
 * stay.
 */
#include "graphs/ui/GraphControl.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace brantel::graphs {

namespace {
// Margins around the plot, in multiples of the font's line height, leave room
// for the numbers and titles of the axes.
constexpr double kSideMarginLines = 4.5;
constexpr double kBottomMarginLines = 3.0;
constexpr double kTopMarginLines = 1.0;
constexpr int kWantedTicksX = 10;
constexpr int kWantedTicksY = 8;

QString formatTick(double v, double step)
{
    // Steps of 1 or more show no decimals. Otherwise ceil(-log10(step)) decimals are used, at most
    // 6, so 0.1 gives one and 0.05 gives two. The 1e-9 keeps an exact power of ten from gaining a
    // decimal through rounding.
    const int decimals = step >= 1.0 ? 0 : std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    return QString::number(v, 'f', decimals);
}

QPointF toPoint(const PlotPoints& pts, std::size_t i, AxisRange xr, AxisRange yr, const PlotRect& plot)
{
    return {brantel::graphs::XToScreen(pts.x[i], xr, plot), brantel::graphs::YToScreen(pts.y[i], yr, plot)};
}
}  // namespace

GraphControl::GraphControl(QWidget* parent) : QWidget(parent)
{
    // Render fills the whole target with BackColor, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(200, 150);
}

void GraphControl::DefineScale(double top, double bottom, const QString& longName, const QString& shortName, int scale)
{
    // A scale number defined again replaces the earlier definition. Nothing is repainted here.
    scales_[scale] = ScaleDef{top, bottom, longName, shortName};
}

void GraphControl::SetScales(int left, int right)
{
    // Numbers never passed to DefineScale fall back to a 0..1 range in yRange.
    leftScale_ = left;
    rightScale_ = right;
}

void GraphControl::SetXAxis(double left, double right, const QString& title, int)
{
    xLeft_ = left;
    xRight_ = right;
    xTitle_ = title;
}

// LineChange is emitted even while HoldRedraw holds back the repaint.
void GraphControl::SetCursorLines(double l1, double l2, double l3, double l4, bool twoVertical)
{
    cursor_[0] = l1;
    cursor_[1] = l2;
    cursor_[2] = l3;
    cursor_[3] = l4;
    twoVertical_ = twoVertical;
    emit LineChange(l1, l2, l3, l4, twoVertical);
    if (!HoldRedraw) update();
}

void GraphControl::SetZoom(double x1, double y1, double x2, double y2)
{
    // Listeners receive the clamped and ordered window, not the raw arguments.
    zoom_ = NormalizeZoom({x1, y1, x2, y2});
    emit ZoomChanged(zoom_.x1, zoom_.y1, zoom_.x2, zoom_.y2);
    RedrawAll();
}

void GraphControl::Unzoom() { SetZoom(0.0, 0.0, 1.0, 1.0); }

// Clearing alone schedules no repaint.
void GraphControl::ClearCurves() { curves_.clear(); }

void GraphControl::RedrawAll()
{
    if (HoldRedraw) return;
    // The curves are cleared before the signal, so its handlers rebuild the whole list instead of
    // adding to the old one.
    curves_.clear();
    emit DrawAllGraphs();
    update();
}

// Only a repaint is needed, because the plot rectangle is recomputed from the current size on each
// paint.
void GraphControl::Relayout() { update(); }

void GraphControl::DrawLine(const PlotPoints& points, QColor colour, int scale)
{
    curves_.push_back(Curve{points, colour, scale, true});
    if (!HoldRedraw) update();
}

void GraphControl::DrawPoints(const PlotPoints& points, QColor colour, int scale)
{
    curves_.push_back(Curve{points, colour, scale, false});
    if (!HoldRedraw) update();
}

PlotRect GraphControl::plotRect(const QRectF& target) const
{
    // Example: line height 16 on a 400 x 300 target with TwoScales gives left 72, right 328, top
    // 16 and bottom 252, for a 256 x 236 plot. Width and height never drop below 1.
    const double line = QFontMetricsF(font()).height();
    const double left = target.left() + kSideMarginLines * line;
    const double right = target.right() - (TwoScales ? kSideMarginLines : 1.0) * line;
    const double top = target.top() + kTopMarginLines * line;
    const double bottom = target.bottom() - kBottomMarginLines * line;
    return {left, top, std::max(1.0, right - left), std::max(1.0, bottom - top)};
}

AxisRange GraphControl::xRange() const { return ZoomedRange(xLeft_, xRight_, zoom_.x1, zoom_.x2); }

// The scale's bottom is the low end, so zoom fraction 0 is the bottom value. An undefined scale
// uses the ScaleDef defaults, 0..1.
AxisRange GraphControl::yRange(int scale) const
{
    const auto it = scales_.find(scale);
    const ScaleDef def = it == scales_.end() ? ScaleDef{} : it->second;
    return ZoomedRange(def.bottom, def.top, zoom_.y1, zoom_.y2);
}

// These transforms use the widget's own rectangle, so they match the screen rather than an image
// or page of another size.
double GraphControl::XToScreen(double x) const
{
    return brantel::graphs::XToScreen(x, xRange(), plotRect(QRectF(rect())));
}

double GraphControl::YToScreen(double y, int scale) const
{
    return brantel::graphs::YToScreen(y, yRange(scale), plotRect(QRectF(rect())));
}

double GraphControl::ScreenToX(double px) const
{
    return brantel::graphs::ScreenToX(px, xRange(), plotRect(QRectF(rect())));
}

void GraphControl::Render(QPainter& p, const QRectF& target) const
{
    // The painter state is saved and restored so the caller gets it back unchanged.
    p.save();
    p.setFont(font());
    p.fillRect(target, BackColor);
    const PlotRect plot = plotRect(target);
    const QRectF plotArea(plot.left, plot.top, plot.width, plot.height);
    paintXAxis(p, plot);
    paintYScale(p, plot, leftScale_, false);
    if (TwoScales) paintYScale(p, plot, rightScale_, true);
    p.setPen(QPen(Qt::black, 1.0));
    p.drawRect(plotArea);
    // Clipping comes after the frame, so curves and cursors outside the zoom window are cut at the
    // plot edge.
    p.setClipRect(plotArea);
    paintCurves(p, plot);
    paintCursors(p, plot);
    p.restore();
}

void GraphControl::paintXAxis(QPainter& p, const PlotRect& plot) const
{
    const AxisRange xr = xRange();
    // Only the X axis honours XStepMin and XStepMax.
    const double step = NiceStep(xr.high - xr.low, kWantedTicksX, XStepMin, XStepMax);
    const auto ticks = TickValues(xr, step);
    // Pixels between ticks: width 500, span 10 and step 1 give 50. The 1e-12 guards a zero span.
    const double spacing = plot.width * step / std::max(1e-12, std::fabs(xr.high - xr.low));
    const int every = GridEvery(spacing, GridThreshold);
    const QFontMetricsF fm(p.font());
    const double bottom = plot.top + plot.height;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double px = brantel::graphs::XToScreen(ticks[i], xr, plot);
        // Every tick gets a tick mark, but grid lines and labels go only on every `every`-th one.
        if (GridLinesOn && i % every == 0) {
            p.setPen(QPen(QColor(128, 128, 128), 0.0, Qt::DotLine));
            p.drawLine(QPointF(px, plot.top), QPointF(px, bottom));
        }
        p.setPen(Qt::black);
        p.drawLine(QPointF(px, bottom), QPointF(px, bottom + fm.height() * 0.3));
        if (i % every == 0) {
            const QString label = formatTick(ticks[i], step);
            // The label is centred under its tick.
            p.drawText(QPointF(px - fm.horizontalAdvance(label) / 2, bottom + fm.height() * 1.2), label);
        }
    }
    p.drawText(QRectF(plot.left, bottom + fm.height() * 1.4, plot.width, fm.height() * 1.2), Qt::AlignCenter, xTitle_);
}

void GraphControl::paintYScale(QPainter& p, const PlotRect& plot, int scale, bool right) const
{
    const AxisRange yr = yRange(scale);
    const double step = NiceStep(yr.high - yr.low, kWantedTicksY);
    const auto ticks = TickValues(yr, step);
    const double spacing = plot.height * step / std::max(1e-12, std::fabs(yr.high - yr.low));
    const int every = GridEvery(spacing, GridThreshold);
    const QFontMetricsF fm(p.font());
    // Ticks point outward from either side of the plot.
    const double edge = right ? plot.left + plot.width : plot.left;
    const double tick = right ? fm.height() * 0.3 : -fm.height() * 0.3;
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double py = brantel::graphs::YToScreen(ticks[i], yr, plot);
        // The left scale owns the horizontal grid so two scales never draw two grids.
        if (GridLinesOn && !right && i % every == 0) {
            p.setPen(QPen(QColor(128, 128, 128), 0.0, Qt::DotLine));
            p.drawLine(QPointF(plot.left, py), QPointF(plot.left + plot.width, py));
        }
        p.setPen(Qt::black);
        p.drawLine(QPointF(edge, py), QPointF(edge + tick, py));
        if (i % every != 0) continue;
        const QString label = formatTick(ticks[i], step);
        const double w = fm.horizontalAdvance(label);
        const double x = right ? edge + fm.height() * 0.4 : edge - fm.height() * 0.4 - w;
        // Half the ascent roughly centres the label on the tick line.
        p.drawText(QPointF(x, py + fm.ascent() / 2 - 1), label);
    }
    const auto it = scales_.find(scale);
    // Only defined scales get a title. It is rotated to read bottom to top and shows the long name
    // with the scale number, such as "name (2)".
    if (it == scales_.end()) return;
    p.save();
    const double titleX = right ? edge + kSideMarginLines * fm.height() - fm.height() * 0.3
                                : edge - kSideMarginLines * fm.height() + fm.height();
    p.translate(titleX, plot.top + plot.height / 2);
    p.rotate(-90);
    p.drawText(QRectF(-plot.height / 2, -fm.height(), plot.height, fm.height()), Qt::AlignCenter,
               QStringLiteral("%1 (%2)").arg(it->second.longName, QString::number(scale)));
    p.restore();
}

void GraphControl::paintCurves(QPainter& p, const PlotRect& plot) const
{
    const AxisRange xr = xRange();
    const double width = ThickLines ? 3.0 : 1.0;
    const double marker = ThickLines ? 4.0 : 3.0;
    p.setRenderHint(QPainter::Antialiasing, true);
    // Each curve uses the Y range of its own scale. Only as many points are drawn as the shorter
    // of its x and y arrays holds.
    for (const Curve& c : curves_) {
        const AxisRange yr = yRange(c.scale);
        const std::size_t n = std::min(c.points.x.size(), c.points.y.size());
        if (n == 0) continue;
        p.setPen(QPen(c.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // A line needs two points, but every point gets a filled square 2 * marker wide.
        if (c.lines && n > 1) {
            QPainterPath path(toPoint(c.points, 0, xr, yr, plot));
            for (std::size_t i = 1; i < n; ++i) path.lineTo(toPoint(c.points, i, xr, yr, plot));
            p.drawPath(path);
        }
        p.setBrush(c.colour);
        for (std::size_t i = 0; i < n; ++i) {
            const QPointF pt = toPoint(c.points, i, xr, yr, plot);
            p.drawRect(QRectF(pt.x() - marker, pt.y() - marker, 2 * marker, 2 * marker));
        }
        // The brush is reset so the cursors drawn next are not filled.
        p.setBrush(Qt::NoBrush);
    }
    p.setRenderHint(QPainter::Antialiasing, false);
}

void GraphControl::paintCursors(QPainter& p, const PlotRect& plot) const
{
    if (!CursorLinesOn) return;
    const AxisRange xr = xRange();
    const AxisRange yr = yRange(leftScale_);
    p.setPen(QPen(Qt::darkBlue, 0.0, Qt::DashLine));
    // The first one or two cursor values are X positions drawn vertically. The rest are Y values
    // on the left scale, drawn horizontally.
    const int vertical = twoVertical_ ? 2 : 1;
    for (int i = 0; i < 4; ++i) {
        if (i < vertical) {
            const double px = brantel::graphs::XToScreen(cursor_[i], xr, plot);
            p.drawLine(QPointF(px, plot.top), QPointF(px, plot.top + plot.height));
        } else {
            const double py = brantel::graphs::YToScreen(cursor_[i], yr, plot);
            p.drawLine(QPointF(plot.left, py), QPointF(plot.left + plot.width, py));
        }
    }
}

QImage GraphControl::RenderImage(QSize size) const
{
    // Render fills the whole image with BackColor, covering the pixels left unset by the
    // constructor.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    Render(p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

// Draws at the widget's current size; y and x are ignored. The result is whatever QImage::save
// reports, with the format taken from the extension.
bool GraphControl::SaveToFile(const QString& path, int, int) const { return RenderImage(size()).save(path); }

void GraphControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    // The whole widget is repainted whatever region was exposed.
    Render(p, QRectF(rect()));
}

}  // namespace brantel::graphs
