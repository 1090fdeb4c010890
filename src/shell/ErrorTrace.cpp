#include "shell/ErrorTrace.h"

#include <utility>

#include "platform/Messages.h"

namespace brantel {

namespace {
const char* const kCrLf = "\r\n";

// An error is pending while one is unwinding past the frame or while the
// code runs inside a catch block.
bool errorPending(int uncaughtAtOpen)
{
    return std::uncaught_exceptions() > uncaughtAtOpen || std::current_exception() != nullptr;
}
}  // namespace

void DescribeException(const std::exception_ptr& e, long& number, std::string& description)
{
    number = 0;
    description.clear();
    if (!e) return;
    try {
        std::rethrow_exception(e);
    } catch (const Error& err) {
        number = err.Number;
        description = err.Description;
    } catch (const std::exception& err) {
        number = kInternalErrorNumber;
        description = err.what();
    } catch (...) {
        number = kInternalErrorNumber;
        description = "Unknown error";
    }
}

EStackTrace& ErrorTrace()
{
    static EStackTrace trace;
    return trace;
}

void EStackTrace::Leave(const std::string& moduleName, const std::string& procName)
{
    if (TraceText.empty()) {
        // A new trace starts. The error itself is only reachable once it is
        // caught, so its number and description are taken by Report.
        TraceIndent.clear();
    }
    TraceIndent += "   ";
    TraceText += kCrLf;
    TraceText += TraceIndent;
    TraceText += moduleName;
    TraceText += "/";
    TraceText += procName;
}

std::string EStackTrace::ComposeMessage(const std::exception_ptr& error) const
{
    long number = 0;
    std::string description;
    DescribeException(error, number, description);
    return "Error (" + std::to_string(number) + ")    " + description + kCrLf + kCrLf + "ERROR TRACE:" + TraceText;
}

std::string EStackTrace::report(ETracker& frame, long number, const std::string& description, bool pending)
{
    std::string message;
    try {
        if (frame.open_) {
            if (pending) Leave(frame.module_, frame.proc_);
            frame.open_ = false;
        }
        ErrNumber = pending ? number : 0;
        ErrDescription = pending ? description : std::string();
        message = "Error (" + std::to_string(ErrNumber) + ")    " + ErrDescription + kCrLf + kCrLf +
                  "ERROR TRACE:" + TraceText;
        WarningBox(message, kAppTitle);
    } catch (...) {
        // The trace never raises: a failing message sink loses the box, not
        // the program.
    }
    Clear();
    return message;
}

std::string EStackTrace::Report(ETracker& frame) { return Report(frame, std::current_exception()); }

std::string EStackTrace::Report(ETracker& frame, const std::exception_ptr& error)
{
    long number = 0;
    std::string description;
    DescribeException(error, number, description);
    return report(frame, number, description, error != nullptr);
}

std::string EStackTrace::Report(ETracker& frame, const Error& error)
{
    return report(frame, error.Number, error.Description, true);
}

void EStackTrace::Clear()
{
    TraceText.clear();
    TraceIndent.clear();
    ErrNumber = 0;
    ErrDescription.clear();
}

ETracker::ETracker(std::string moduleName, std::string procName)
    : module_(std::move(moduleName)), proc_(std::move(procName)), uncaught_(std::uncaught_exceptions())
{
    // Lines left over from an error that a handler caught without Report or
    // Clear belong to no pending error: a routine starting in plain flow
    // (nothing unwinding, not inside a catch block) drops them, so the next
    // error's trace shows only its own path.
    EStackTrace& trace = ErrorTrace();
    if (trace.Collecting() && uncaught_ == 0 && std::current_exception() == nullptr) trace.Clear();
}

ETracker::~ETracker()
{
    if (open_ && std::uncaught_exceptions() > uncaught_) ErrorTrace().Leave(module_, proc_);
}

void ETracker::Init(std::string moduleName, std::string procName)
{
    module_ = std::move(moduleName);
    proc_ = std::move(procName);
}

void ETracker::Close()
{
    if (!open_) return;
    if (errorPending(uncaught_)) ErrorTrace().Leave(module_, proc_);
    open_ = false;
}

bool RunReported(const std::string& moduleName, const std::string& procName, const std::function<void()>& body)
{
    ETracker trk(moduleName, procName);
    try {
        body();
        return true;
    } catch (...) {
        ErrorTrace().Report(trk);
        return false;
    }
}

}  // namespace brantel
