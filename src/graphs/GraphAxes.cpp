/*
 * Plain arithmetic for the graph: a zoom window kept within 0..1, the visible part of a range,
 * value/pixel transforms through a value's fraction of a range, tick steps and tick values, and
 * how often to draw grid lines. A zoom fraction pair passed through ZoomedRange gives the
 * AxisRange that the transforms and TickValues then use.
 */
#include "graphs/GraphAxes.h"

#include <algorithm>
#include <cmath>

namespace brantel::graphs {

namespace {
// The narrowest zoom window: a thousandth of the full range still shows a
// curve's detail and keeps the transforms finite.
constexpr double kMinZoomWidth = 0.001;

// Example: range 10..20 and v = 15 give 0.5. A zero or non-finite span returns 0.5, which puts
// every value in the middle.
double fraction(double v, AxisRange range)
{
    const double span = range.high - range.low;
    if (span == 0.0 || !std::isfinite(span)) return 0.5;
    return (v - range.low) / span;
}
}  // namespace

ZoomWindow NormalizeZoom(ZoomWindow zoom)
{
    // Non-finite corners become 0.
    auto clamp01 = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    ZoomWindow z{clamp01(zoom.x1), clamp01(zoom.y1), clamp01(zoom.x2), clamp01(zoom.y2)};
    if (z.x1 > z.x2) std::swap(z.x1, z.x2);
    if (z.y1 > z.y2) std::swap(z.y1, z.y2);
    // A window narrower than 0.001 grows upward from a, and is pulled down if that passes 1.
    // Example: a = b = 0.9995 gives b = 1.0 and a = 0.999.
    auto widen = [](double& a, double& b) {
        if (b - a >= kMinZoomWidth) return;
        b = std::min(1.0, a + kMinZoomWidth);
        a = b - kMinZoomWidth;
    };
    widen(z.x1, z.x2);
    widen(z.y1, z.y2);
    return z;
}

// Example: low 0, high 200, f1 0.25, f2 0.5 give 50..100.
AxisRange ZoomedRange(double low, double high, double f1, double f2)
{
    const double span = high - low;
    return {low + span * f1, low + span * f2};
}

double XToScreen(double x, AxisRange range, const PlotRect& plot)
{
    return plot.left + fraction(x, range) * plot.width;
}

double YToScreen(double y, AxisRange range, const PlotRect& plot)
{
    // Screen y grows downward, so the fraction is measured up from the bottom edge.
    return plot.top + plot.height - fraction(y, range) * plot.height;
}

double ScreenToX(double px, AxisRange range, const PlotRect& plot)
{
    // A zero or negative width returns the low end rather than dividing.
    if (plot.width <= 0.0) return range.low;
    return range.low + (px - plot.left) / plot.width * (range.high - range.low);
}

double NiceStep(double span, int wanted, double stepMin, double stepMax)
{
    span = std::fabs(span);
    if (!(span > 0.0) || !std::isfinite(span) || wanted < 1) return 1.0;
    const double raw = span / wanted;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    double step = 10.0 * power;
    // Example: span 37 and wanted 10 give raw 3.7 and power 1, so the step is 5. Raw 6 passes
    // every multiple and ends at 10. The tolerance lets a raw of exactly 2 that was rounded
    // slightly above still pick 2.
    for (double m : {1.0, 2.0, 5.0}) {
        if (raw <= m * power * 1.0000001) {
            step = m * power;
            break;
        }
    }
    // The maximum is applied before the minimum, so the minimum wins when the two conflict.
    if (stepMax > 0.0 && step > stepMax) step = stepMax;
    if (stepMin > 0.0 && step < stepMin) step = stepMin;
    return step;
}

std::vector<double> TickValues(AxisRange range, double step)
{
    std::vector<double> ticks;
    if (!(step > 0.0) || !std::isfinite(range.low) || !std::isfinite(range.high)) return ticks;
    const double low = std::min(range.low, range.high);
    const double high = std::max(range.low, range.high);
    const double eps = step * 1e-9;
    constexpr int kMaxTicks = 1000;
    // The loop starts at the first multiple not below low. Example: 0.3..2.1 with step 0.5 gives
    // 0.5, 1.0, 1.5, 2.0. Values within eps of zero become exactly 0.
    for (double n = std::ceil((low - eps) / step); ticks.size() < kMaxTicks; n += 1.0) {
        const double v = n * step;
        if (v > high + eps) break;
        ticks.push_back(std::fabs(v) < eps ? 0.0 : v);
    }
    return ticks;
}

int GridEvery(double tickSpacingPx, int threshold)
{
    threshold = std::clamp(threshold, 1, 9);
    // Example: with threshold 3, ticks 12 px or more apart get a line each; closer ticks get a
    // line at every second one.
    return tickSpacingPx >= threshold * 4.0 ? 1 : 2;
}

}  // namespace brantel::graphs
