/*
 * Checks the error trace that ETracker frames build as an exception unwinds through them. Each
 * frame contributes a "module/routine" line, innermost first, each line three spaces deeper.
 * Report formats the pending error number and text with these lines, shows them in a warning box
 * with OK and the title "Brantel", and then resets the state. ErrorTrace() is shared by the whole
 * process, so the fixture clears it before each test and captures message boxes instead of showing
 * them. Later tests check what survives a handler that neither reports nor clears, frames opened
 * inside a handler, exceptions that are not Error, and a message sink that throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/Messages.h"
#include "shell/ErrorTrace.h"

using namespace brantel;

namespace {

// Routines shaped like the program's: frames, step labels, handlers.
void raise53()
{
    // Three nested frames, Outer, Middle and Inner, give the traces below one line per level
    // before the reporting frame is added.
    ETracker trk("FileMisc", "Inner");
    throw Error(53, "File not found");
}

void middle()
{
    ETracker trk("ProjectFile", "Middle");
    raise53();
}

void outer()
{
    ETracker trk("KDDatabase", "Outer");
    middle();
}

class ErrorTraceTest : public ::testing::Test {
protected:
    // The trace is process-wide state, so an error left pending by an earlier test would otherwise
    // appear in this test's report.
    void SetUp() override { ErrorTrace().Clear(); }
    CapturingMessages boxes;
    ScopedMessages guard{boxes};
};

TEST_F(ErrorTraceTest, ErrorHandledWhereItAroseHasOneLine)
{
    std::string msg;
    {
        ETracker trk("frmMain", "mnuOpen_Click");
        try {
            throw Error(53, "File not found");
        } catch (...) {
            msg = ErrorTrace().Report(trk);
        }
    }
    // The format is "Error (n)", four spaces, the text, a blank line, "ERROR TRACE:", and then one
    // CRLF-separated line per frame. An error caught in the frame that reports it gives exactly
    // one line.
    EXPECT_EQ(msg, "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   frmMain/mnuOpen_Click");
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Icon, MessageIcon::Warning);
    EXPECT_EQ(boxes.Shown[0].Buttons, MessageButtons::Ok);
    EXPECT_EQ(boxes.Shown[0].Title, "Brantel");
    EXPECT_EQ(boxes.Shown[0].Text, msg);
    // Report ends the collection and resets the stored number to 0, so the next error starts a new
    // trace.
    EXPECT_FALSE(ErrorTrace().Collecting());
    EXPECT_EQ(ErrorTrace().ErrNumber, 0);
}

TEST_F(ErrorTraceTest, NestedFramesReadInnermostFirstThreeSpacesDeeperEach)
{
    ETracker trk("frmMain", "MDIForm_Load");
    try {
        outer();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    // The frame passed to Report comes last, one level deeper than the frames that unwound before
    // it.
    EXPECT_EQ(boxes.LastText(), "Error (53)    File not found\r\n\r\nERROR TRACE:"
                                "\r\n   FileMisc/Inner"
                                "\r\n      ProjectFile/Middle"
                                "\r\n         KDDatabase/Outer"
                                "\r\n            frmMain/MDIForm_Load");
}

TEST_F(ErrorTraceTest, StepLabelNamesTheLastStepReached)
{
    auto saveTest = [] {
        ETracker trk("DBTestData", "SaveTest");
        // Init replaces the frame's label, so the trace names "SaveTest b", the last step reached
        // before the throw.
        trk.Init("DBTestData", "SaveTest a");
        trk.Init("DBTestData", "SaveTest b");
        throw Error(3022, "Duplicate key");
    };
    ETracker trk("frmMeasure", "cmdSave_Click");
    try {
        saveTest();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    EXPECT_EQ(boxes.LastText(), "Error (3022)    Duplicate key\r\n\r\nERROR TRACE:\r\n   DBTestData/SaveTest b"
                                "\r\n      frmMeasure/cmdSave_Click");
}

TEST_F(ErrorTraceTest, SecondErrorAfterReportAndContinueHasNoLineForTheRoutine)
{
    ETracker trk("frmMain", "MDIForm_Load");
    try {
        throw Error(5, "Invalid procedure call");
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    try {
        middle();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    ASSERT_EQ(boxes.Shown.size(), 2u);
    EXPECT_EQ(boxes.Shown[0].Text,
              "Error (5)    Invalid procedure call\r\n\r\nERROR TRACE:\r\n   frmMain/MDIForm_Load");
    EXPECT_EQ(boxes.Shown[1].Text, "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   FileMisc/Inner"
                                   "\r\n      ProjectFile/Middle");
    // The first Report closes trk. The second error's trace therefore holds only the frames it
    // unwound through, and no line for MDIForm_Load.
    EXPECT_FALSE(trk.Open());
}

TEST_F(ErrorTraceTest, ClearEndsTheTraceAndTheNextStartsAtThreeSpaces)
{
    try {
        outer();
    } catch (...) {
        EXPECT_TRUE(ErrorTrace().Collecting());
        // Clear ends collection without showing anything. The next trace starts over at three
        // spaces with no leftover lines.
        ErrorTrace().Clear();  // silent handler
    }
    EXPECT_FALSE(ErrorTrace().Collecting());
    ETracker trk("frmMain", "Again");
    try {
        raise53();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    EXPECT_EQ(boxes.LastText(),
              "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   FileMisc/Inner\r\n      frmMain/Again");
}

TEST_F(ErrorTraceTest, ReportWithoutPendingErrorShowsZeroAndEmptyTrace)
{
    ETracker trk("frmMain", "Idle");
    // With nothing pending, the number is 0, the text is empty and no frame lines follow, not even
    // the reporting frame's own line.
    EXPECT_EQ(ErrorTrace().Report(trk), "Error (0)    \r\n\r\nERROR TRACE:");
}

TEST_F(ErrorTraceTest, FrameClosingWithoutErrorAddsNothing)
{
    {
        ETracker a("M", "A");
        ETracker b("M", "B");
    }
    EXPECT_FALSE(ErrorTrace().Collecting());
}

// The lines from Outer and Middle, swallowed without Report or Clear, are dropped. The next report
// holds only its own two frames.
TEST_F(ErrorTraceTest, LinesOfAnErrorSwallowedWithoutClearDoNotLeakIntoTheNextTrace)
{
    try {
        outer();
    } catch (...) {
        // handled without Report or Clear
    }
    ETracker trk("frmMain", "Next");
    try {
        raise53();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    EXPECT_EQ(boxes.LastText(),
              "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   FileMisc/Inner\r\n      frmMain/Next");
}

TEST_F(ErrorTraceTest, HelperCalledInsideAHandlerKeepsTheTrace)
{
    ETracker trk("frmMain", "Cmd");
    try {
        middle();
    } catch (...) {
        {
            // A frame opened and closed inside the handler adds no line and does not end the trace
            // that is still waiting to be reported.
            ETracker cleanup("frmMain", "Cleanup");  // opened inside the catch block
        }
        ErrorTrace().Report(trk);
    }
    EXPECT_EQ(boxes.LastText(), "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   FileMisc/Inner"
                                "\r\n      ProjectFile/Middle\r\n         frmMain/Cmd");
}

TEST_F(ErrorTraceTest, ForeignExceptionIsAnInternalError)
{
    ETracker trk("frmMain", "Cmd");
    try {
        ETracker inner("Module1", "Lookup");
        // An exception that is not an Error is reported as number 51 with its what() text, and its
        // frames are kept like any other.
        throw std::out_of_range("vector index");
    } catch (...) {
        ErrorTrace().Report(trk);
    }
    EXPECT_EQ(boxes.LastText(),
              "Error (51)    vector index\r\n\r\nERROR TRACE:\r\n   Module1/Lookup\r\n      frmMain/Cmd");
}

TEST_F(ErrorTraceTest, RunReportedIsTheCommandBoundary)
{
    bool after = false;
    // RunReported returns false after reporting an error thrown by the body, with its module and
    // routine as the outermost line. It returns true when the body finishes. Only the failing
    // command shows a box.
    EXPECT_FALSE(RunReported("frmMain", "mnuExport_Click", [] { middle(); }));
    EXPECT_TRUE(RunReported("frmMain", "mnuOther_Click", [&] { after = true; }));
    EXPECT_TRUE(after);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Error (53)    File not found\r\n\r\nERROR TRACE:\r\n   FileMisc/Inner"
                                   "\r\n      ProjectFile/Middle\r\n         frmMain/mnuExport_Click");
}

TEST_F(ErrorTraceTest, FailingMessageSinkDoesNotEscapeReport)
{
    // A sink that throws stands in for a display that cannot show the box. Report must absorb the
    // throw and still end the collection.
    struct Broken : MessageSink {
        MessageAnswer Show(MessageIcon, MessageButtons, const std::string&, const std::string&, MessageAnswer) override
        {
            throw std::runtime_error("no display");
        }
    } broken;
    ScopedMessages g(broken);
    ETracker trk("frmMain", "Cmd");
    try {
        throw Error(7, "Out of memory");
    } catch (...) {
        EXPECT_NO_THROW(ErrorTrace().Report(trk));
    }
    EXPECT_FALSE(ErrorTrace().Collecting());
}

}  // namespace
