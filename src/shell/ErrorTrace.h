#pragma once
// Error trace: every routine that can fail opens an ETracker frame naming its
// module and itself. When a brantel::Error (or any exception) unwinds through
// a frame, the frame adds one line to the single EStackTrace. The routine that
// finally catches the error calls ErrorTrace().Report(frame) in its catch
// block: the number, the description and the collected lines are shown in a
// warning box titled "Brantel", and the trace is cleared.
//
//     void DoSomething() {
//         ETracker trk("FileMisc", "DoSomething");
//         try {
//             trk.Init("FileMisc", "DoSomething a");   // optional step label
//             stepA();
//             trk.Init("FileMisc", "DoSomething b");
//             stepB();
//         } catch (...) {
//             ErrorTrace().Report(trk);                 // report and leave
//         }
//     }
//
// Routines without a handler just open their frame and let the error go on
// (propagate). Handlers that expect an error and deal with it silently call
// ErrorTrace().Clear(). Reporting belongs at a command or start-up step
// boundary; RunReported() below packages that boundary.
//
// The trace lines read from the innermost routine outwards, each three spaces
// deeper than the one before:
//
//     Error (53)    File not found
//
//     ERROR TRACE:
//        FileMisc/Inner
//           frmMain/mnuOpen_Click
#include <exception>
#include <functional>
#include <string>

#include "model/Error.h"

namespace brantel {

// Number shown for an exception that is not a brantel::Error (a library
// fault such as std::bad_alloc or std::out_of_range): an internal error.
inline constexpr long kInternalErrorNumber = 51;

// Number and description of any exception: a brantel::Error gives its own,
// any other std::exception kInternalErrorNumber and what(), anything else
// kInternalErrorNumber and "Unknown error". A null pointer gives 0 and "".
void DescribeException(const std::exception_ptr& e, long& number, std::string& description);

class ETracker;

class EStackTrace {
public:
    // The trace lines collected so far (each starts with CR LF and the
    // indentation); empty when no trace is being collected.
    std::string TraceText;
    long ErrNumber = 0;
    std::string ErrDescription;
    std::string TraceIndent;

    // Called by a frame that closes while an error is unwinding through it.
    void Leave(const std::string& moduleName, const std::string& procName);

    // Called from a catch block with the handling routine's own frame: closes
    // the frame (adding its line while the error is pending), composes the
    // message, shows it in a warning box and clears the trace. Returns the
    // message text. The error is the exception being handled
    // (std::current_exception()); outside a catch block no error is pending
    // and the message shows number 0. Never throws.
    std::string Report(ETracker& frame);
    // The same with the error given explicitly (for a caller that caught it
    // into a variable).
    std::string Report(ETracker& frame, const std::exception_ptr& error);
    std::string Report(ETracker& frame, const Error& error);

    // The message Report would show now for the given error, without showing
    // it or changing anything.
    std::string ComposeMessage(const std::exception_ptr& error) const;

    // Ends the pending error and empties the trace. For handlers that expect
    // an error and deal with it silently.
    void Clear();

    // True while a trace is being collected.
    bool Collecting() const { return !TraceText.empty(); }

private:
    friend class ETracker;
    std::string report(ETracker& frame, long number, const std::string& description, bool pending);
};

// The single collector of the process, alive from the first statement of the
// program to its end.
EStackTrace& ErrorTrace();

// One frame per running routine. Non-copyable; lives on the stack.
class ETracker {
public:
    ETracker(std::string moduleName, std::string procName);
    ~ETracker();
    ETracker(const ETracker&) = delete;
    ETracker& operator=(const ETracker&) = delete;

    // Names the frame again: a new step label of the same routine, so the
    // trace shows the last step reached before an error.
    void Init(std::string moduleName, std::string procName);

    const std::string& ModuleName() const { return module_; }
    const std::string& ProcName() const { return proc_; }
    // False once Report has closed the frame: the routine goes on without one.
    bool Open() const { return open_; }

    // Closes the frame now: adds its line when an error is pending (inside a
    // catch block or during unwinding), then forgets it.
    void Close();

private:
    friend class EStackTrace;
    std::string module_;
    std::string proc_;
    int uncaught_;  // exceptions already in flight when the frame opened
    bool open_ = true;
};

// The "report and continue" boundary of a command or start-up step: opens a
// frame (moduleName, procName), runs the body, and when an error escapes it,
// reports it (with the body's own frames in the trace) and returns false.
// Returns true when the body completed.
bool RunReported(const std::string& moduleName, const std::string& procName, const std::function<void()>& body);

}  // namespace brantel
