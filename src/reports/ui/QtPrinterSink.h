#pragma once
// The report printer over a QPrinter (CUPS printers and Qt's PDF output):
// the fixed-pitch font ("Courier", else "Courier New", else the system's
// fixed font), its measures for the page layout, and each line drawn where
// the text puts it.
#include <QFont>
#include <QPainter>

#include "reports/PrintSink.h"

class QPrinter;

namespace brantel {

// The fixed-pitch font of reports at a size in points.
QFont ReportFont(int points);

class QtPrinterSink : public PrintSink {
public:
    explicit QtPrinterSink(QPrinter& printer);
    ~QtPrinterSink() override;

    PrinterMeasures Measures() const override;
    void Text(const std::string& chunk) override;
    void SetFontSize(int points) override;
    void EndPage() override;
    void EndDocument() override;

private:
    void begin();

    QPrinter& printer_;
    QPainter painter_;
    QFont font_;
    double y_ = 0;
    bool begun_ = false;
};

}  // namespace brantel
