#pragma once
// A printer that writes a PDF file: letter pages in the PDF standard Courier
// font, laid out like RecordingSink's default paper (60 lines of 92
// characters at 10 points, so reports print 80 wide). Used by "Save Report"
// for a ".pdf" name and by brantel-cli; the Qt printer (reports/ui) serves
// real printers.
//
// The file is written at EndDocument, whole or not at all (FileReplacement).
#include <string>

#include "reports/PrintSink.h"

namespace brantel {

class PdfSink : public RecordingSink {
public:
    explicit PdfSink(std::string path) : path_(std::move(path)) {}
    // Writes the file; throws brantel::Error when it cannot be written.
    void EndDocument() override;

    // The PDF bytes of a set of pages (text in UTF-8; written as Windows-1252).
    static std::string Render(const std::vector<std::vector<PrintedRun>>& pages);

private:
    std::string path_;
};

}  // namespace brantel
