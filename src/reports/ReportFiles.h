#pragma once
// Saved reports: a text file holds the report's screen text as 8-bit text
// (Windows-1252, CR LF line ends); a ".pdf" name gets the report printed
// into a PDF file (reports/PdfSink.h), pages, margins and page numbers
// included.
#include <string>

#include "shell/AppState.h"

namespace brantel {

// Writes the bytes whole or not at all; brantel::Error when it fails.
void WriteReportBytes(const std::string& path, const std::string& bytes);

// True for a name ending in ".pdf" (any case).
bool IsPdfName(const std::string& path);

// Saves report `reportCode` (TestReports.h) under path: the screen text as
// it stands, or for a ".pdf" name the report built again for the printer.
// brantel::Error when it cannot be written or built.
void SaveReport(const std::string& path, const AppState& state, int reportCode, const std::string& screenText);

}  // namespace brantel
