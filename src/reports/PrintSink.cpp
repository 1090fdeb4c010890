#include "reports/PrintSink.h"

namespace brantel {

namespace {

// Writes `over` onto `under` where `under` is blank: on paper both show, and
// a reader of the text wants the letters rather than their underline.
void Overprint(std::string& under, const std::string& over)
{
    if (under.size() < over.size()) under.resize(over.size(), ' ');
    for (size_t i = 0; i < over.size(); ++i)
        if (under[i] == ' ') under[i] = over[i];
}

}  // namespace

std::vector<std::string> PageLines(const std::vector<PrintedRun>& page)
{
    std::string all;
    for (const PrintedRun& run : page) all += run.Text;
    std::vector<std::string> lines;
    std::string line;
    bool overprinting = false;
    for (size_t i = 0; i < all.size(); ++i) {
        const char c = all[i];
        if (c != '\r') {
            line += c;
            continue;
        }
        const bool crlf = i + 1 < all.size() && all[i + 1] == '\n';
        if (overprinting) Overprint(lines.back(), line);
        else lines.push_back(line);
        line.clear();
        overprinting = !crlf;
        if (crlf) ++i;
    }
    if (!line.empty()) lines.push_back(line);
    return lines;
}

PrinterMeasures RecordingSink::LetterMeasures()
{
    // In points: 612 x 792 less the margins is 552 x 720; 10-point Courier
    // is 6 points wide and 12 high.
    return {720, 552, 12, 480};
}

void RecordingSink::Text(const std::string& chunk)
{
    if (chunk.empty()) return;
    if (current_.empty() || current_.back().FontSize != fontSize_) current_.push_back({fontSize_, ""});
    current_.back().Text += chunk;
}

void RecordingSink::SetFontSize(int points) { fontSize_ = points; }

void RecordingSink::EndPage()
{
    pages_.push_back(current_);
    current_.clear();
}

void RecordingSink::EndDocument()
{
    if (!current_.empty()) EndPage();
    ended_ = true;
}

std::vector<std::vector<PrintedRun>> RecordingSink::Pages() const
{
    auto pages = pages_;
    if (!current_.empty()) pages.push_back(current_);
    return pages;
}

}  // namespace brantel
