/*
 * Draws report text on a QPrinter through a QPainter. Painting starts on the first Text, EndPage
 * or EndDocument call, not at construction. y_ is the top of the current line in device pixels:
 * each completed line adds one font line height, and a new page resets it to 0. Measures gives the
 * page size, the line height and the width of 80 characters, so the page layout can count lines
 * and columns in this font.
 */
#include "reports/ui/QtPrinterSink.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QPrinter>

namespace brantel {

QFont ReportFont(int points)
{
    // A family counts only if the font actually resolved is fixed-pitch. Otherwise the system's
    // fixed font is used at the same size.
    for (const char* family : {"Courier", "Courier New"}) {
        QFont f(family, points);
        f.setStyleHint(QFont::TypeWriter);
        if (QFontInfo(f).fixedPitch()) return f;
    }
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSize(points);
    return f;
}

QtPrinterSink::QtPrinterSink(QPrinter& printer) : printer_(printer), font_(ReportFont(10)) {}

QtPrinterSink::~QtPrinterSink()
{
    // Ends painting when EndDocument was never called, so the painter is not left active on the
    // printer.
    if (painter_.isActive()) painter_.end();
}

void QtPrinterSink::begin()
{
    // begun_ makes painting start only once per sink.
    if (begun_) return;
    begun_ = true;
    painter_.begin(&printer_);
    painter_.setFont(font_);
    y_ = 0;
}

PrinterMeasures QtPrinterSink::Measures() const
{
    const QFontMetricsF fm(font_, &printer_);
    const QRectF page = printer_.pageRect(QPrinter::DevicePixel);
    // The width of 80 'M's is the width of 80 report columns, since the font is fixed-pitch.
    return {page.height(), page.width(), fm.height(), fm.horizontalAdvance(QString(80, 'M'))};
}

void QtPrinterSink::Text(const std::string& chunk)
{
    begin();
    const QFontMetricsF fm(font_, &printer_);
    size_t from = 0;
    while (from < chunk.size()) {
        size_t end = chunk.find('\r', from);
        if (end == std::string::npos) end = chunk.size();
        // A CR followed by LF ends a line. Text after the last CR, or a chunk with no CR, also
        // ends its line. For example, "AB\r\nCD" draws two lines and moves down twice.
        const bool crlf = end + 1 < chunk.size() && chunk[end + 1] == '\n';
        painter_.drawText(QPointF(0, y_ + fm.ascent()), QString::fromStdString(chunk.substr(from, end - from)));
        // A line ended by CR alone is printed over by the next one.
        if (crlf || end >= chunk.size()) y_ += fm.height();
        from = end + (crlf ? 2 : 1);
    }
}

void QtPrinterSink::SetFontSize(int points)
{
    font_ = ReportFont(points);
    // A size change while painting takes effect from the next line drawn.
    if (painter_.isActive()) painter_.setFont(font_);
}

void QtPrinterSink::EndPage()
{
    begin();
    printer_.newPage();
    y_ = 0;
}

void QtPrinterSink::EndDocument()
{
    begin();
    painter_.end();
}

}  // namespace brantel
