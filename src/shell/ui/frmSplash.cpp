/*
 * Builds the fixed-size, frameless splash window, centres it on the primary screen and paints its
 * whole background, curves and title itself in paintEvent. Two child labels carry the only
 * changing text: the version line, from BRANTEL_VERSION_TEXT, and the status line that start-up
 * steps write through setStatus.
 */
#include "shell/ui/frmSplash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>

#include "shell/ui/ToolbarIcons.h"

#ifndef BRANTEL_VERSION_TEXT
// Without a build-supplied version the splash reads "version 0.00".
#define BRANTEL_VERSION_TEXT "0.0.0"
#endif

namespace brantel {

namespace {
constexpr int kWidth = 520;
constexpr int kHeight = 300;
}  // namespace

QString frmSplash::versionText(int major, int minor)
{
    // The width 2 is a minimum: (2, 123) gives "version 2.123".
    return QStringLiteral("version %1.%2").arg(major).arg(minor, 2, 10, QLatin1Char('0'));
}

QString frmSplash::programVersionText()
{
    // Missing parts become empty strings and toInt gives 0, so "3" gives "version 3.00". A third
    // part is ignored, so "1.5.7" gives "version 1.05".
    const QStringList parts = QString(BRANTEL_VERSION_TEXT).split('.');
    const int major = parts.value(0).toInt();
    const int minor = parts.value(1).toInt();
    return versionText(major, minor);
}

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("frmSplash");
    setWindowTitle("Brantel");
    setWindowIcon(applicationIcon());
    setFixedSize(kWidth, kHeight);

    lblVersion_ = new QLabel(programVersionText(), this);
    lblVersion_->setObjectName("lblVersion");
    lblVersion_->setStyleSheet("color: #dce6f2; font-size: 11pt;");
    // Labels are placed by fixed geometry over the painted picture: this one sits between the
    // painted title (y 60–130) and the subtitle (from y 172).
    lblVersion_->setGeometry(40, 138, 300, 24);

    lblStatus_ = new QLabel(this);
    lblStatus_->setObjectName("lblStatus");
    lblStatus_->setStyleSheet("color: #ffffff; font-size: 9pt;");
    // With 520 × 300 this is y 260, x 40, 440 wide.
    lblStatus_->setGeometry(40, kHeight - 40, kWidth - 80, 20);

    // Without a primary screen the window keeps its default position.
    if (QScreen* screen = QApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - QPoint(kWidth / 2, kHeight / 2));
    }
}

void frmSplash::setStatus(const QString& text)
{
    lblStatus_->setText(text);
    lblStatus_->repaint();
}

QString frmSplash::status() const { return lblStatus_->text(); }

void frmSplash::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient bg(0, 0, 0, height());
    bg.setColorAt(0, QColor(22, 52, 96));
    bg.setColorAt(1, QColor(8, 22, 44));
    p.fillRect(rect(), bg);

    // A family of flow curves across the lower half: the program's subject.
    for (int i = 0; i < 5; ++i) {
        QPainterPath curve;
        // Lifts are 40, 54, 68, 82 and 96. Every curve starts at the axes' origin drawn below,
        // (260, height − 60).
        const double lift = 40 + i * 14;
        curve.moveTo(260, height() - 60);
        curve.cubicTo(330, height() - 60 - lift * 1.2, 400, height() - 70 - lift * 2.0, kWidth - 20,
                      height() - 80 - lift * 2.1);
        QColor c = QColor::fromHsv(200 - i * 30, 170, 240);
        c.setAlpha(170);
        p.setPen(QPen(c, 2.2));
        p.drawPath(curve);
    }
    p.setPen(QPen(QColor(120, 150, 190), 1));
    p.drawLine(260, height() - 60, kWidth - 20, height() - 60);
    p.drawLine(260, height() - 60, 260, 100);

    QFont title = font();
    title.setPointSize(34);
    title.setBold(true);
    p.setFont(title);
    p.setPen(Qt::white);
    p.drawText(QRect(36, 60, 400, 70), Qt::AlignLeft | Qt::AlignVCenter, "Brantel");

    QFont sub = font();
    sub.setPointSize(11);
    p.setFont(sub);
    p.setPen(QColor(170, 200, 235));
    p.drawText(QRect(40, 172, 260, 22), Qt::AlignLeft | Qt::AlignVCenter, "Flow bench data acquisition");
    p.drawText(QRect(40, 194, 260, 22), Qt::AlignLeft | Qt::AlignVCenter, "and test analysis");

    p.setPen(QPen(QColor(90, 130, 180), 1));
    p.setBrush(Qt::NoBrush);
    // Shrinking by one pixel keeps the right and bottom border lines inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

}  // namespace brantel
