#pragma once
// The report bodies: the user-defined tabular reports (single test, compare
// data, compare area; head and carburetor; ten definitions each), the notes
// report and the intake / exhaust report. Each builds its text into a
// ReportBuilder: on screen when the builder has no printer, else printed
// with the comment at its end.
//
// A body that cannot make its report (no tests) shows its message through
// platform/Messages.h and returns false; the builder's text is then empty.
#include <string>

#include "reports/ReportBuilder.h"

namespace brantel {

// number 0..9 (10 or more does nothing and returns false).
bool OneTestReport(ReportBuilder& b, int number, bool carb, const std::string& comment = "");
bool CompareDataReport(ReportBuilder& b, int number, bool carb, const std::string& comment = "");
bool CompareAreaReport(ReportBuilder& b, int number, bool carb, const std::string& comment = "");
// code kReportNotesMap, kReportNotesCarb or kReportNotesHead.
bool NotesReport(ReportBuilder& b, int code, const std::string& comment = "");
// The tests, lifts and columns chosen in the project's "IER_" settings.
bool IE_Report(ReportBuilder& b, const std::string& comment = "");

// The body of a report code (0..59, 100..102, 110); false for other codes.
bool BuildReport(ReportBuilder& b, int reportCode, const std::string& comment = "");

// The window caption of a report code, before it is built.
std::string ReportCaption(const AppState& state, int reportCode);

}  // namespace brantel
