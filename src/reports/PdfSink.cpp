/*
 * Turns recorded pages into the bytes of a PDF 1.4 file. Each page's font runs become one content
 * stream in which every word is placed by an absolute text matrix at the column the fixed pitch
 * gives it. Render then numbers the objects (catalog 1, page tree 2, font 3, then a page and its
 * content per page), records each object's byte offset for the xref table and ends with the
 * trailer. EndDocument lets RecordingSink close the pending page first, so that Pages() holds
 * every page before the file is written.
 */
#include "reports/PdfSink.h"

#include <cstdio>

#include "platform/Cp1252.h"
#include "reports/ReportFiles.h"

namespace brantel {

namespace {

// Letter size in points. PDF's origin is the bottom-left corner, so baselines are found by
// counting down from kPageHeight less kTop.
constexpr double kPageWidth = 612, kPageHeight = 792;
constexpr double kLeft = 30, kTop = 36;

// The text is converted to Windows-1252 first, so that its bytes match the font's WinAnsiEncoding.
// Parentheses and backslashes delimit or escape PDF literal strings, so each one gets a backslash.
std::string Escaped(const std::string& utf8)
{
    std::string out;
    for (char c : Utf8ToCp1252(utf8)) {
        if (c == '(' || c == ')' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

// Two decimals are enough for coordinates in points; the result is at most a few characters, so it
// fits the 32-byte buffer.
std::string Number(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// One line: each word placed at its own column, so that text extraction
// finds the columns where the fixed pitch puts them.
std::string LineContent(const std::string& line, double y, int fontSize)
{
    std::string out;
    // Courier glyphs are 600/1000 em, so a character is 0.6 of the font size wide. At 10 points a
    // word starting at column 5 lands at x = 30 + 6 * 5 = 60.
    const double pitch = 0.6 * fontSize;
    size_t from = 0;
    // Runs of blanks are skipped and never emitted. Each word gets its own absolute Tm, so the
    // spacing comes only from its column index.
    while ((from = line.find_first_not_of(' ', from)) != std::string::npos) {
        size_t end = line.find(' ', from);
        if (end == std::string::npos) end = line.size();
        out += "1 0 0 1 " + Number(kLeft + pitch * double(from)) + " " + Number(y) + " Tm (" +
               Escaped(line.substr(from, end - from)) + ") Tj\n";
        from = end;
    }
    return out;
}

// The content stream of one page: each line at its place; a line ended by
// CR alone leaves the next one on the same baseline (overprinting).
std::string PageContent(const std::vector<PrintedRun>& page)
{
    std::string out = "BT\n";
    // The first baseline is counted down from 792 - 36 = 756.
    double y = kPageHeight - kTop;
    bool started = false;
    for (const PrintedRun& run : page) {
        out += "/F1 " + std::to_string(run.FontSize) + " Tf\n";
        // The leading is taken from each run's own font size: 12 points at 10, 9.6 at 8.
        const double lead = 1.2 * run.FontSize;
        size_t from = 0;
        while (from < run.Text.size()) {
            size_t end = run.Text.find('\r', from);
            if (end == std::string::npos) end = run.Text.size();
            const std::string line = run.Text.substr(from, end - from);
            const bool crlf = end + 1 < run.Text.size() && run.Text[end + 1] == '\n';
            // Only the very first line drops by 0.8 of a lead, putting a 10-point first baseline
            // at 756 - 9.6 = 746.4.
            if (!started) y -= lead * 0.8;
            started = true;
            out += LineContent(line, y, run.FontSize);
            // Only CR LF, or text ending without a CR, moves down a line. A bare CR keeps y, so
            // the next line (an underline) is drawn on the same baseline.
            if (crlf || end >= run.Text.size()) y -= lead;
            // This skips both bytes of CR LF or the lone CR. When no CR was found, end equals the
            // size, so from passes the end and the loop stops.
            from = end + (crlf ? 2 : 1);
        }
    }
    return out + "ET\n";
}

}  // namespace

std::string PdfSink::Render(const std::vector<std::vector<PrintedRun>>& pages)
{
    // Objects: 1 catalog, 2 page tree, 3 font, then a page and its content
    // per page.
    std::vector<std::string> objects(3);
    std::string kids;
    for (size_t p = 0; p < pages.size(); ++p) {
        // Each page takes two objects, a page and then its content. Page p is object 4 + 2p: p = 0
        // gives 4 and 5, p = 1 gives 6 and 7.
        const size_t pageObject = 4 + 2 * p;
        kids += std::to_string(pageObject) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(kPageWidth) + " " +
                          Number(kPageHeight) + "] /Resources << /Font << /F1 3 0 R >> >> /Contents " +
                          std::to_string(pageObject + 1) + " 0 R >>");
        const std::string content = PageContent(pages[p]);
        // /Length is the byte count of the stream data between "stream\n" and "endstream".
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream");
    }
    objects[0] = "<< /Type /Catalog /Pages 2 0 R >>";
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    // Every Courier glyph is 600 units wide; saying so lets text extraction
    // keep the columns.
    std::string widths;
    // There is one width for each code from 32 to 255, which is 224 entries, all 600.
    for (int c = 32; c <= 255; ++c) widths += "600 ";
    objects[2] = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding /FirstChar 32 "
                 "/LastChar 255 /Widths [" +
                 widths + "] >>";
    std::string pdf = "%PDF-1.4\n";
    std::vector<size_t> offsets;
    // Each offset is taken before the object is appended, so xref entry i + 1 points at the "N 0
    // obj" line of objects[i].
    for (size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const size_t xref = pdf.size();
    // Entry 0 is the obligatory free-list head, which is why /Size and the xref count are one more
    // than the number of objects.
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (size_t off : offsets) {
        char buf[32];
        // The format makes each xref entry exactly 20 bytes: a 10-digit offset, a 5-digit
        // generation, "n", and a space before the newline.
        std::snprintf(buf, sizeof buf, "%010zu 00000 n \n", off);
        pdf += buf;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

void PdfSink::EndDocument()
{
    RecordingSink::EndDocument();
    WriteReportBytes(path_, Render(Pages()));
}

}  // namespace brantel
