#pragma once

// Axes and coordinate transforms of the X-Y graph control, in plain C++ so the
// arithmetic is tested without a screen. Values are in display units; pixels
// are doubles so printing at a printer's resolution loses nothing.

#include <string>
#include <vector>

namespace brantel::graphs {

// One numbered Y scale: its full range and names (the long name titles the
// axis, the short name labels readouts).
struct GraphScale {
    double top = 1.0;
    double bottom = 0.0;
    std::string longName;
    std::string shortName;
};

// The plotting rectangle in device pixels.
struct PlotRect {
    double left = 0.0;
    double top = 0.0;
    double width = 1.0;
    double height = 1.0;
};

// The zoom window as fractions 0..1 of the full X range and of every Y
// scale; (0, 0, 1, 1) shows everything. y1 is the lower edge.
struct ZoomWindow {
    double x1 = 0.0;
    double y1 = 0.0;
    double x2 = 1.0;
    double y2 = 1.0;
};

// A value range shown on an axis after zooming.
struct AxisRange {
    double low = 0.0;
    double high = 1.0;
};

// Clamps a zoom window to 0..1, orders its corners and keeps it from
// collapsing to nothing (a zero-width window would divide by zero).
ZoomWindow NormalizeZoom(ZoomWindow zoom);

// The part of [low, high] shown by zoom fractions f1..f2.
AxisRange ZoomedRange(double low, double high, double f1, double f2);

// Value -> pixel along X (left to right) and Y (bottom to top). A range of
// zero width maps every value to the middle rather than dividing by zero.
double XToScreen(double x, AxisRange range, const PlotRect& plot);
double YToScreen(double y, AxisRange range, const PlotRect& plot);
// Pixel -> value along X, the inverse of XToScreen.
double ScreenToX(double px, AxisRange range, const PlotRect& plot);

// A tick step of 1, 2 or 5 times a power of ten that puts about `wanted`
// intervals across `span`, kept within [stepMin, stepMax] where those are
// positive.
double NiceStep(double span, int wanted, double stepMin = 0.0, double stepMax = 0.0);

// Tick values: every multiple of step inside [low, high], at most 1000.
std::vector<double> TickValues(AxisRange range, double step);

// Grid lines: a line at every tick when the ticks are at least
// `threshold` * 4 pixels apart, otherwise at every second tick, so a small pane
// is not painted grey. threshold is clamped to 1..9.
int GridEvery(double tickSpacingPx, int threshold);

}  // namespace brantel::graphs
