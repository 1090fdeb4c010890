/*
 * Builds the measuring window's live printout. One part lists the selectable channels for the
 * setup window. Another makes the carburetor curve flags copy their boxes. A third turns a sheet
 * body into right-aligned text lines under the test name. TextFilePrintSink then writes those
 * lines to a file. RealtimePrintoutLines uses RealtimeTableLines, so both share the same column
 * widths.
 */
#include "acquisition/LivePrintout.h"

#include <algorithm>
#include <fstream>

namespace brantel {

const std::vector<PrintoutChannel>& PrintoutChannels()
{
    // The list is built once, on the first call, and the same vector is returned after that.
    static const std::vector<PrintoutChannel> channels = [] {
        std::vector<PrintoutChannel> v = {{2, "ACFM"},         {3, "CCFM"},
                                          {4, "Depression"},   {5, "Actual Depression"},
                                          {31, "Temperature"}, {32, "Temperature #2"},
                                          {36, "Range"},       {37, "Manometer"},
                                          {30, "Aux"}};
        static const char* pitots[12] = {"Pitot 1", "Pitot 2", "Pitot 3", "Pitot 4",  "Pitot 5",  "Pitot 6",
                                         "Pitot 7", "Pitot 8", "Pitot 9", "Pitot 10", "Pitot 11", "Pitot 12"};
        // The twelve pitot boxes take the consecutive codes 8 through 19.
        for (int n = 0; n < 12; ++n) v.push_back({8 + n, pitots[n]});
        for (PrintoutChannel c : std::initializer_list<PrintoutChannel>{{6, "Swirl"},
                                                                        {74, "Left Tumble"},
                                                                        {75, "Right Tumble"},
                                                                        {76, "Average Tumble"},
                                                                        {77, "Total Tumble"},
                                                                        {54, "Booster"},
                                                                        {1, "Venturi"}})
            v.push_back(c);
        return v;
    }();
    return channels;
}

void ApplyPrintoutSelection(std::array<bool, 78>& p)
{
    auto follow = [&p](int from, int to, int box) {
        // Each code from from to to inclusive takes the box's value; for example follow(42, 45, 3)
        // copies p[3] into 42, 43, 44 and 45.
        for (int c = from; c <= to; ++c) p[size_t(c)] = p[size_t(box)];
    };
    p[38] = p[3];
    follow(42, 45, 3);
    follow(46, 49, 4);
    follow(50, 53, 5);
    follow(55, 57, 54);
    follow(66, 69, 36);
    follow(70, 73, 37);
}

std::vector<std::string> RealtimeTableLines(const std::vector<std::vector<std::string>>& Body)
{
    std::vector<size_t> widths;
    size_t rows = 0;
    for (const auto& column : Body) {
        size_t w = 0;
        for (const auto& cell : column) w = std::max(w, cell.size());
        widths.push_back(w);
        rows = std::max(rows, column.size());
    }
    auto cell = [&](size_t c, size_t r) {
        // A column shorter than the longest one prints blanks in its missing rows.
        const std::string& t = r < Body[c].size() ? Body[c][r] : std::string();
        // Padding is the column width plus 3 minus the text length: with a widest text of 5 and a
        // cell "12", the cell gets 6 spaces.
        return std::string(widths[c] + 3 - std::min(t.size(), widths[c] + 3), ' ') + t;
    };
    std::vector<std::string> lines;
    // An empty body yields no lines, not even a title or dash line.
    if (Body.empty()) return lines;
    std::string title, dashes;
    for (size_t c = 0; c < Body.size(); ++c) {
        title += cell(c, 0);
        // Each dash run sits under the right-aligned titles: 3 spaces, then as many dashes as the
        // column is wide.
        dashes += "   " + std::string(widths[c], '-');
    }
    lines.push_back(title);
    lines.push_back(dashes);
    // Row 0 holds the titles, so data lines start at row 1 and run to the longest column.
    for (size_t r = 1; r < rows; ++r) {
        std::string line;
        for (size_t c = 0; c < Body.size(); ++c) line += cell(c, r);
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> RealtimePrintoutLines(const std::string& testName,
                                               const std::vector<std::vector<std::string>>& Body,
                                               const std::string& annotation)
{
    const std::vector<std::string> table = RealtimeTableLines(Body);
    // The rule is as long as the test name or the widest table line, whichever is longer.
    size_t width = testName.size();
    for (const auto& l : table) width = std::max(width, l.size());
    std::vector<std::string> lines = {testName, std::string(width, '_')};
    lines.insert(lines.end(), table.begin(), table.end());
    if (!annotation.empty()) {
        lines.emplace_back();
        lines.push_back(annotation);
    }
    return lines;
}

bool TextFilePrintSink::Print(const std::vector<std::string>& lines)
{
    // An existing file is overwritten; binary mode writes each "\r\n" unchanged.
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    for (const auto& l : lines) out << l << "\r\n";
    out.flush();
    // The stream's state reports both a failed open and a failed write as false.
    return bool(out);
}

}  // namespace brantel
