/*
 * Saves a report in one of two ways: as the screen text turned into 8-bit bytes, or, for a ".pdf"
 * name, by building the report again through a ReportBuilder that prints into a PdfSink.
 * WriteReportBytes writes through a FileReplacement, and the replacement takes effect only when
 * Commit succeeds after the write. Every failure becomes a brantel::Error.
 */
#include "reports/ReportFiles.h"

#include <algorithm>
#include <cctype>

#include "model/Error.h"
#include "platform/ByteIO.h"
#include "platform/Cp1252.h"
#include "reports/PdfSink.h"
#include "reports/TestReports.h"

namespace brantel {

namespace {
constexpr long kWriteFailed = 75;  // "Path/File access error"
}

void WriteReportBytes(const std::string& path, const std::string& bytes)
{
    FileReplacement out(path);
    if (!out.IsOpen()) throw Error(kWriteFailed, out.Problem());
    if (!out.File().WriteAt(0, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()))
        throw Error(kWriteFailed, "The report could not be written to " + path);
    if (!out.Commit()) throw Error(kWriteFailed, out.Problem());
}

bool IsPdfName(const std::string& path)
{
    // A name shorter than four characters cannot hold ".pdf" after anything, and it also keeps
    // substr below from starting before the beginning.
    if (path.size() < 4) return false;
    std::string ext = path.substr(path.size() - 4);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext == ".pdf";
}

void SaveReport(const std::string& path, const AppState& state, int reportCode, const std::string& screenText)
{
    if (!IsPdfName(path)) {
        WriteReportBytes(path, Utf8ToCp1252(screenText));
        return;
    }
    // The sink is declared before the builder, so it is destroyed after the builder that writes
    // into it.
    PdfSink pdf(path);
    ReportBuilder b(state, &pdf);
    if (!BuildReport(b, reportCode)) throw Error(kWriteFailed, "Can Not Create Report.");
}

}  // namespace brantel
