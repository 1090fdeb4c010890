#pragma once
// Where a printed report goes. A report built for the printer is a stream of
// text chunks, font-size changes, page ends and one document end; the Qt
// printer (reports/ui), the PDF writer and the tests' recorder all take the
// same stream, so the printer, a PDF file and a test see one text.
//
// Text chunks are whole lines: each ends with CR LF, or with CR alone for a
// line the next one is printed over (an underline). The graph printouts use
// the same sink and the page layout of ReportBuilder.
#include <string>
#include <vector>

namespace brantel {

// What a printer tells about its page in its own units (points, pixels...):
// the printable area and the size of the fixed-pitch font at 10 points.
struct PrinterMeasures {
    double PrintableHeight = 0;
    double PrintableWidth = 0;
    double LineHeight = 0;  // height of "Ag"
    double Width80M = 0;    // width of 80 "M"
};

class PrintSink {
public:
    virtual ~PrintSink() = default;
    virtual PrinterMeasures Measures() const = 0;
    virtual void Text(const std::string& chunk) = 0;
    virtual void SetFontSize(int points) = 0;
    virtual void EndPage() = 0;
    virtual void EndDocument() = 0;
};

// One font run of a printed page.
struct PrintedRun {
    int FontSize = 10;
    std::string Text;
};

// A printed page as the lines a reader sees: a line ended by CR alone and
// the line printed over it become one (the first line's characters win, the
// second fills its blanks).
std::vector<std::string> PageLines(const std::vector<PrintedRun>& page);

// Keeps everything sent: pages of font runs. Measures are given (by default
// 10-point Courier on letter paper with 30-point side and 36-point top and
// bottom margins: 60 lines of 92 characters, which prints reports 80 wide).
class RecordingSink : public PrintSink {
public:
    explicit RecordingSink(PrinterMeasures measures = LetterMeasures()) : measures_(measures) {}
    static PrinterMeasures LetterMeasures();

    PrinterMeasures Measures() const override { return measures_; }
    void Text(const std::string& chunk) override;
    void SetFontSize(int points) override;
    void EndPage() override;
    void EndDocument() override;

    // Finished pages, then the page being printed if it has any text.
    std::vector<std::vector<PrintedRun>> Pages() const;
    bool Ended() const { return ended_; }

private:
    PrinterMeasures measures_;
    std::vector<std::vector<PrintedRun>> pages_;
    std::vector<PrintedRun> current_;
    int fontSize_ = 10;
    bool ended_ = false;
};

}  // namespace brantel
