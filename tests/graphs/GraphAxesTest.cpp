#include "graphs/GraphAxes.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brantel::graphs;

namespace {
const PlotRect kPlot{50.0, 10.0, 400.0, 200.0};
}  // namespace

TEST(GraphAxes, TransformsMapRangeEdgesAndMiddle)
{
    struct Case {
        double value;
        AxisRange range;
        double x;
        double y;
    } cases[] = {
        {0.0, {0.0, 1.0}, 50.0, 210.0},     // low edge: left, bottom
        {1.0, {0.0, 1.0}, 450.0, 10.0},     // high edge: right, top
        {0.5, {0.0, 1.0}, 250.0, 110.0},    // middle
        {-2.0, {-4.0, 4.0}, 150.0, 160.0},  // negative values
        {2.0, {0.0, 1.0}, 850.0, -190.0},   // outside the range stays linear (clipped when drawn)
        {7.0, {7.0, 7.0}, 250.0, 110.0},    // empty range: middle, never a division by zero
        {1.0, {2.0, 0.0}, 250.0, 110.0},    // reversed range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(XToScreen(c.value, c.range, kPlot), c.x);
        EXPECT_DOUBLE_EQ(YToScreen(c.value, c.range, kPlot), c.y);
    }
}

TEST(GraphAxes, ScreenToXInvertsXToScreen)
{
    const AxisRange range{0.05, 0.6};  // lift in inches
    for (double x : {0.05, 0.1, 0.3333, 0.6, 0.75}) {
        EXPECT_NEAR(ScreenToX(XToScreen(x, range, kPlot), range, kPlot), x, 1e-12);
    }
    EXPECT_DOUBLE_EQ(ScreenToX(kPlot.left, range, kPlot), 0.05);
    EXPECT_DOUBLE_EQ(ScreenToX(100.0, range, PlotRect{0, 0, 0, 0}), 0.05);  // no width: no NaN
}

TEST(GraphAxes, ZoomedRangeAndNormalizeZoom)
{
    const AxisRange r = ZoomedRange(100.0, 300.0, 0.25, 0.5);
    EXPECT_DOUBLE_EQ(r.low, 150.0);
    EXPECT_DOUBLE_EQ(r.high, 200.0);

    const ZoomWindow swapped = NormalizeZoom({0.8, 0.9, 0.2, 0.1});
    EXPECT_DOUBLE_EQ(swapped.x1, 0.2);
    EXPECT_DOUBLE_EQ(swapped.x2, 0.8);
    EXPECT_DOUBLE_EQ(swapped.y1, 0.1);
    EXPECT_DOUBLE_EQ(swapped.y2, 0.9);

    const ZoomWindow outside = NormalizeZoom({-1.0, NAN, 2.0, 1.5});
    EXPECT_DOUBLE_EQ(outside.x1, 0.0);
    EXPECT_DOUBLE_EQ(outside.x2, 1.0);
    EXPECT_DOUBLE_EQ(outside.y1, 0.0);
    EXPECT_DOUBLE_EQ(outside.y2, 1.0);

    // A click without a drag would make a zero-width window.
    const ZoomWindow point = NormalizeZoom({1.0, 0.4, 1.0, 0.4});
    EXPECT_GT(point.x2 - point.x1, 0.0);
    EXPECT_LE(point.x2, 1.0);
    EXPECT_GT(point.y2 - point.y1, 0.0);
}

TEST(GraphAxes, NiceStepPicksOneTwoFiveWithinLimits)
{
    struct Case {
        double span;
        int wanted;
        double stepMin;
        double stepMax;
        double step;
    } cases[] = {
        {10.0, 10, 0, 0, 1.0}, {10.0, 5, 0, 0, 2.0},   {0.55, 10, 0, 0, 0.1},    {250.0, 10, 0, 0, 50.0},
        {1.0, 10, 0, 0, 0.1},  {0.6, 10, 0.1, 0, 0.1}, {500.0, 10, 0, 20.0, 20}, {-10.0, 5, 0, 0, 2.0},
        {0.0, 10, 0, 0, 1.0},  {NAN, 10, 0, 0, 1.0},   {10.0, 0, 0, 0, 1.0},     {3e-7, 3, 0, 0, 1e-7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        EXPECT_NEAR(NiceStep(c.span, c.wanted, c.stepMin, c.stepMax), c.step, c.step * 1e-9);
    }
}

TEST(GraphAxes, TickValuesCoverRangeOnMultiplesOfStep)
{
    const auto ticks = TickValues({0.05, 0.6}, 0.1);
    ASSERT_EQ(ticks.size(), 6u);
    EXPECT_NEAR(ticks.front(), 0.1, 1e-12);
    EXPECT_NEAR(ticks.back(), 0.6, 1e-12);  // the end is kept despite rounding

    const auto negative = TickValues({-1.0, 1.0}, 0.5);
    ASSERT_EQ(negative.size(), 5u);
    EXPECT_EQ(negative[2], 0.0);  // zero exactly, never -0 or 1e-17

    EXPECT_TRUE(TickValues({0.0, 1.0}, 0.0).empty());
    EXPECT_EQ(TickValues({0.0, 1e9}, 1.0).size(), 1000u);  // a wrong step cannot hang the paint
}

TEST(GraphAxes, GridEveryThinsCrowdedLines)
{
    EXPECT_EQ(GridEvery(40.0, 3), 1);
    EXPECT_EQ(GridEvery(11.0, 3), 2);
    EXPECT_EQ(GridEvery(11.0, 0), 1);   // clamped to 1
    EXPECT_EQ(GridEvery(35.0, 20), 2);  // clamped to 9
}
