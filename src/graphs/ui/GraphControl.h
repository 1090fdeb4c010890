#pragma once

// The X-Y graph control of the head and carburetor graph windows: numbered Y
// scales (any number defined, two drawn), an X axis, grid, curves and four
// cursor lines. The owning window pushes point arrays from its DrawAllGraphs
// handler; one paint routine (`Render`) serves the screen, pictures and
// printers.

#include "graphs/GraphAxes.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QWidget>

#include <map>
#include <vector>

class QPainter;

namespace brantel::graphs {

// Two rows of a plot: X values and Y values, in display units.
struct PlotPoints {
    std::vector<float> x;
    std::vector<float> y;
};

class GraphControl : public QWidget {
    Q_OBJECT
public:
    explicit GraphControl(QWidget* parent = nullptr);

    bool HoldRedraw = false;
    bool TwoScales = true;
    bool GridLinesOn = true;
    bool CursorLinesOn = true;
    bool ThickLines = false;
    int GridThreshold = 3;
    QColor BackColor = QColor::fromRgb(0xC0, 0xC0, 0xC0);  // 12632256
    double CursorStep = 0.0;
    QString XFormat = QStringLiteral("0.000");
    double XStepMax = 0.0;
    double XStepMin = 0.0;

    void DefineScale(double top, double bottom, const QString& longName, const QString& shortName, int scale);
    void SetScales(int left, int right);
    void SetXAxis(double left, double right, const QString& title, int unused = 0);
    void SetCursorLines(double l1, double l2, double l3, double l4, bool twoVertical);
    void SetZoom(double x1, double y1, double x2, double y2);
    void Unzoom();
    void ClearCurves();
    void RedrawAll();
    void Relayout();

    void DrawLine(const PlotPoints& points, QColor colour, int scale);
    void DrawPoints(const PlotPoints& points, QColor colour, int scale);

    double XToScreen(double x) const;
    double YToScreen(double y, int scale) const;
    double ScreenToX(double px) const;

    // Paints the whole graph into `target` (screen, image or printer page).
    void Render(QPainter& painter, const QRectF& target) const;
    QImage RenderImage(QSize size) const;
    // Saves the graph as a picture; the extension picks BMP, PNG or JPEG.
    bool SaveToFile(const QString& path, int y = 0, int x = 0) const;

    ZoomWindow zoom() const { return zoom_; }
    const double* cursorLines() const { return cursor_; }

signals:
    void DrawAllGraphs();
    void LineChange(double l1, double l2, double l3, double l4, bool twoVertical);
    void ZoomChanged(double x1, double y1, double x2, double y2);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    struct Curve {
        PlotPoints points;
        QColor colour;
        int scale = 1;
        bool lines = true;
    };
    struct ScaleDef {
        double top = 1.0;
        double bottom = 0.0;
        QString longName;
        QString shortName;
    };

    PlotRect plotRect(const QRectF& target) const;
    AxisRange xRange() const;
    AxisRange yRange(int scale) const;
    void paintYScale(QPainter& p, const PlotRect& plot, int scale, bool right) const;
    void paintXAxis(QPainter& p, const PlotRect& plot) const;
    void paintCurves(QPainter& p, const PlotRect& plot) const;
    void paintCursors(QPainter& p, const PlotRect& plot) const;

    std::map<int, ScaleDef> scales_;
    int leftScale_ = 1;
    int rightScale_ = 2;
    double xLeft_ = 0.0;
    double xRight_ = 1.0;
    QString xTitle_;
    double cursor_[4] = {0.0, 0.0, 0.0, 0.0};
    bool twoVertical_ = false;
    ZoomWindow zoom_;
    std::vector<Curve> curves_;
};

}  // namespace brantel::graphs
