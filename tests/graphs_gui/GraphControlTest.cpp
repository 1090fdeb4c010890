/*
 * Checks GraphControl's value-to-pixel transforms, its zoom, and what it paints and saves.
 * loadSample defines three scales, shows scales 1 and 2 against a lift axis, and connects a
 * handler to DrawAllGraphs that pushes two lines and a point set. Each test then resizes the
 * widget before reading positions or rendering, since the transforms follow the widget size.
 */
#include "graphs/ui/GraphControl.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QImage>

using namespace brantel::graphs;

namespace {
// Two flow curves on scale 1 (CFM) and a velocity curve on scale 2 (ft/s),
// lifts in inches, as a head graph pushes them.
void loadSample(GraphControl& g)
{
    g.DefineScale(300.0, 0.0, QStringLiteral("Flow CFM"), QStringLiteral("CFM"), 1);
    g.DefineScale(400.0, 0.0, QStringLiteral("Velocity ft/s"), QStringLiteral("ft/s"), 2);
    g.DefineScale(100.0, 0.0, QStringLiteral("Efficiency %"), QStringLiteral("%"), 3);
    g.SetScales(1, 2);
    g.SetXAxis(0.0, 0.6, QStringLiteral("Lift (in)"));
    g.SetCursorLines(0.25, 0.45, 150.0, 210.0, true);
    g.ThickLines = true;
    QObject::connect(&g, &GraphControl::DrawAllGraphs, &g, [&g] {
        const PlotPoints intake{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {80, 150, 205, 240, 258, 262}};
        const PlotPoints exhaust{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {60, 115, 160, 185, 196, 199}};
        const PlotPoints velocity{{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, {120, 210, 280, 320, 340, 345}};
        g.DrawLine(intake, Qt::red, 1);
        g.DrawLine(exhaust, Qt::blue, 1);
        g.DrawPoints(velocity, Qt::darkGreen, 2);
    });
    g.RedrawAll();
}
}  // namespace

TEST(GraphControl, TransformsFollowWidgetSizeAndZoom)
{
    GraphControl g;
    loadSample(g);
    g.resize(640, 400);
    const double left = g.XToScreen(0.0);
    const double right = g.XToScreen(0.6);
    EXPECT_LT(left, right);
    EXPECT_GT(left, 0.0);
    EXPECT_LT(right, 640.0);
    EXPECT_NEAR(g.ScreenToX(g.XToScreen(0.25)), 0.25, 1e-9);
    EXPECT_GT(g.YToScreen(0.0, 1), g.YToScreen(300.0, 1));            // up is smaller y
    // Scale 1 runs from 0 to 300 and scale 2 from 0 to 400, so 150 and 200 both sit at half height
    // and land on the same pixel row.
    EXPECT_NEAR(g.YToScreen(150.0, 1), g.YToScreen(200.0, 2), 1e-9);  // both halfway

    int zoomed = 0;
    int redraws = 0;
    QObject::connect(&g, &GraphControl::ZoomChanged, [&zoomed] { ++zoomed; });
    QObject::connect(&g, &GraphControl::DrawAllGraphs, [&redraws] { ++redraws; });
    // The window keeps the right half of x, so the range 0 to 0.6 becomes 0.3 to 0.6 and 0.3 moves
    // to where 0 was, as checked below.
    g.SetZoom(0.5, 0.0, 1.0, 1.0);
    EXPECT_EQ(zoomed, 1);
    EXPECT_EQ(redraws, 1);  // the window is asked to push its curves again
    EXPECT_NEAR(g.XToScreen(0.3), left, 1e-9);
    g.Unzoom();
    EXPECT_NEAR(g.XToScreen(0.0), left, 1e-9);
}

TEST(GraphControl, RenderPaintsCurvesAndSavesPicture)
{
    GraphControl g;
    loadSample(g);
    g.resize(640, 400);
    const QImage image = g.RenderImage(QSize(640, 400));
    // The red intake curve is painted at its third point.
    const QPoint p(qRound(g.XToScreen(0.3)), qRound(g.YToScreen(205.0, 1)));
    EXPECT_EQ(image.pixelColor(p), QColor(Qt::red));
    // The pixel at (2, 2) is expected to hold only the background color.
    EXPECT_EQ(image.pixelColor(2, 2), g.BackColor);

    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString dir = tmp.path();
    ASSERT_TRUE(g.SaveToFile(dir + QStringLiteral("/graph.png")));
    // Both extensions must save, and the bitmap is read back at the rendered 640 by 400 size.
    ASSERT_TRUE(g.SaveToFile(dir + QStringLiteral("/graph.bmp")));
    EXPECT_EQ(QImage(dir + QStringLiteral("/graph.bmp")).size(), QSize(640, 400));
}
