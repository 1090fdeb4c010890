#pragma once
// The live printout of the measuring window: which channels print (the
// project file's "RT_PRINT" flags, set through "Configure Real-time Screen
// Printout"), the printed table of the sheet, and the request delay one
// site adjusts. The lines go to a PrintSink: a text file here; the printer
// and PDF sinks belong to the report engine, which can adopt this one.
#include <array>
#include <string>
#include <vector>

namespace brantel {

// The boxes of the setup window: curve code and label, in window order.
struct PrintoutChannel {
    int Code;
    const char* Label;
};
const std::vector<PrintoutChannel>& PrintoutChannels();
inline constexpr const char* kPrintoutSetupTitle = "Configure Real-time Screen Printout";
inline constexpr const char* kPrintoutSetupNote = "Selected channels appear on printouts.";

// OK of the setup window: the carburetor curves follow their boxes (38 and
// 42-45 the corrected flow, 46-49 the depression, 50-53 the actual
// depression, 55-57 the booster, 66-69 the range, 70-73 the meter).
void ApplyPrintoutSelection(std::array<bool, 78>& printed);

// The printed table of a body (Body[column][row], row 0 the titles): each
// cell right-aligned in its column's widest text plus 3, a line of dashes
// under the titles.
std::vector<std::string> RealtimeTableLines(const std::vector<std::vector<std::string>>& Body);

// The whole printout of a test: its name, a rule of "_" as long as the
// widest line, the table, and the annotation when there is one.
std::vector<std::string> RealtimePrintoutLines(const std::string& testName,
                                               const std::vector<std::vector<std::string>>& Body,
                                               const std::string& annotation = "");

// The delay window accepts 0 to 3 seconds.
inline constexpr const char* kPrintDelayPrompt = "Enter the timing delay.  Delays normally range from 0.10 to 1.50";
inline bool PrintDelayAccepted(double seconds) { return seconds >= 0 && seconds <= 3; }

class PrintSink {
public:
    virtual ~PrintSink() = default;
    // False when the printout could not be written.
    virtual bool Print(const std::vector<std::string>& lines) = 0;
};

// Writes the printout as a text file (CR LF line ends, as the report files).
class TextFilePrintSink : public PrintSink {
public:
    explicit TextFilePrintSink(std::string path) : path_(std::move(path)) {}
    bool Print(const std::vector<std::string>& lines) override;

private:
    std::string path_;
};

}  // namespace brantel
