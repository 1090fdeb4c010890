// The Report window and the report setup windows, offscreen.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "reports/TestReports.h"
#include "reports/ui/ReportSetup.h"
#include "reports/ui/ReportWindow.h"
#include "shell/ProjectFile.h"
#include "shell/TestJson.h"
#include "shell/TestLoading.h"
#include "shell/ui/frmMain.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

namespace brantel {
namespace {

// Ten passes of the event loop let queued work such as show, resize, focus changes and deferred
// slots run before a check reads the widgets, since an event handled in one pass can post more for
// the next.
void Settle()
{
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

// Every test starts from this fixture: both curve lists and default settings, a three-line
// heading, and two copies of the same lift bench test numbered 1 and 2, made current references so
// the compare reports have two tests to show.
struct GuiState {
    AppState s;
    GuiState()
    {
        s.HeadCurves = MakeCurveList(false, 0);
        s.CarbCurves = MakeCurveList(true, 0);
        DefaultIniValues(s);
        s.Prj.Hdng = {"Acme Cylinder Heads", "", "Flow bench report"};
        s.Prj.HdLnes = 2;
        for (int id : {1, 2}) {
            auto t = std::make_shared<FlowTest>(
                TestFromJsonText(test::ReadFile(std::string(BRANTEL_TEST_DATA) + "/lift-bench2.json")));
            t->TestID = id;
            // Recalculation comes first so the maximum and average are taken from the computed
            // flows.
            t->ReCalcAll();
            t->Calc_Max_Avg_Cfm();
            AddTestToList(s, t, true);
        }
        SelectCurrentReferences(s);
    }
    // Screenshots are taken only when BRANTEL_SCREENSHOT_DIR is set, so the tests behave the same
    // without it; events are settled first so the grab shows the laid-out widget.
    void Shot(QWidget& w, const char* name)
    {
        const char* out = std::getenv("BRANTEL_SCREENSHOT_DIR");
        if (!out) return;
        Settle();
        const QString file = QString("%1/%2.png").arg(out, name);
        EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
    }
};

TEST(ReportWindow, ShowsTheScreenTextAndSavesItAsTextOrPdf)
{
    GuiState g;
    ReportBuilder b(g.s);
    b.CustomerName = {};
    ASSERT_TRUE(BuildReport(b, 10));
    Report w(g.s, 10, QString::fromStdString(ReportCaption(g.s, 10)), b.ReportText);
    w.resize(820, 520);
    w.show();
    EXPECT_EQ(w.objectName(), "Report");
    EXPECT_EQ(w.windowTitle(), "(Compare Data Report 1)");
    std::string shown = w.TextBox()->toPlainText().toStdString();
    std::string expected = b.ReportText;
    // Each CRLF of the report text becomes LF before comparing, as the text box gives its lines
    // back joined by LF.
    for (size_t p; (p = expected.find("\r\n")) != std::string::npos;) expected.replace(p, 2, "\n");
    EXPECT_EQ(shown, expected);
    // Either the requested font or the one actually matched must be fixed pitch, since the
    // report's columns line up only in a monospaced face.
    EXPECT_TRUE(w.TextBox()->font().fixedPitch() || QFontInfo(w.TextBox()->font()).fixedPitch());
    g.Shot(w, "report-window");

    test::TempDir dir("brantel-reportwin");
    ASSERT_TRUE(w.SaveTo(dir.file("r.txt")));
    EXPECT_EQ(test::ReadFile(dir.file("r.txt")), b.ReportText);
    ASSERT_TRUE(w.SaveTo(dir.file("r.pdf")));
    EXPECT_EQ(test::ReadFile(dir.file("r.pdf")).substr(0, 8), "%PDF-1.4");

    // Printing through Qt's printer (here its PDF output): pages with the
    // title block and page numbers.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir.file("printed.pdf")));
    w.PrintOut(printer);
    // Without pdftotext the printout can't be read back, so the test ends here rather than
    // failing.
    if (test::RunCommand("command -v pdftotext").empty()) return;
    const std::string text = test::RunCommand("pdftotext -layout '" + dir.file("printed.pdf") + "' -");
    EXPECT_NE(text.find("BRANTEL Compare Data Report"), std::string::npos) << text;
    EXPECT_NE(text.find("Pg 1"), std::string::npos);
    EXPECT_NE(text.find("Pg 2"), std::string::npos);
    // Both tests are unscaled copies of one file, so at lift 0.4 they show the same flow.
    EXPECT_NE(text.find("0.4000      246.0      246.0"), std::string::npos);
}

TEST(ReportWindow, ReportMenuItemsOpenReportWindows)
{
    GuiState g;
    CapturingMessages boxes;
    // While this object lives, message boxes go to the capturing sink, so the carburetor warning
    // below is recorded instead of blocking in a modal dialog.
    ScopedMessages scoped(boxes);
    frmMain m(g.s);
    InstallReportCommands(m);
    m.resize(1000, 700);
    m.show();
    EXPECT_TRUE(m.runCommand("mnuRepData(0)"));
    Settle();
    QWidget* report = m.FindChildWindow("Report");
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->windowTitle(), "(Compare Data Report 1)");
    // The cast holds because the window was found by the object name "Report" that the Report
    // window carries.
    EXPECT_EQ(static_cast<Report*>(report)->ReportCode(), 10);
    g.Shot(m, "main-window-report");
    // No carburetor tests: the message, and no window.
    EXPECT_TRUE(m.runCommand("mnuRepCData(2)"));
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_EQ(boxes.Shown[0].Text, "Can Not Create Report.\r\nNo Carburetor Tests Tagged!");
    EXPECT_TRUE(m.runCommand("mnuReportNotes"));
    Settle();
    EXPECT_EQ(m.ActiveChildWindow()->windowTitle(), "Notes Report");
}

TEST(ReportSetupWindow, ShowsAndStoresDefinitionsWithinTheirLimits)
{
    GuiState g;
    g.s.Prj.RepDefs[RepHeadOne][0].Co[0] = -2;  // shown and stored as [Blank]
    g.s.Prj.RepDefs[RepCarbData][0].XAx = 1;    // opens as "Depression (Hg)"
    // Box k and box k+4 of each row of four form a pair, so pair 1 holds 1 and 11, pair 2 holds 2
    // and 12.
    g.s.Prj.RepDefs[RepHeadArea][0].Li = {1, 2, 3, 4, 11, 12, 13, 14, 5, 6, 7, 8, 15, 16, 17, 18};
    const auto heading = g.s.Prj.Hdng;
    // Reset so no state kept from another window affects this one.
    LastEditedReports() = {};
    ReportSetup w(g.s);
    w.resize(900, 640);
    w.show();
    g.Shot(w, "report-setup-general");
    w.ShowTab(1);
    EXPECT_EQ(w.ColumnBox(0)->currentText(), "[Blank]");
    g.Shot(w, "report-setup-single");
    w.ShowTab(5);
    EXPECT_EQ(w.XModeBox()->currentText(), "Depression (Hg)");
    g.Shot(w, "report-setup-carb-data");

    // Insert on the 5th box of a compare-area tab: pair 1 empties, the pairs move down.
    w.ShowTab(3);
    g.Shot(w, "report-setup-area");
    // Insert acts on the focused box: the fifth box is the upper bound of pair 1, so (1, 11) moves
    // to pair 2 and pair 1 is zeroed.
    w.XBox(4)->setFocus();
    Settle();
    ASSERT_TRUE(w.InsertButton()->isEnabled());
    w.InsertButton()->click();
    Settle();
    EXPECT_EQ(w.XBox(0)->text().toStdString(), "0.0000");
    EXPECT_EQ(w.XBox(4)->text().toStdString(), "0.0000");
    EXPECT_EQ(w.XBox(1)->text().toStdString(), "1.0000");  // pair 1 is now pair 2
    EXPECT_EQ(w.XBox(5)->text().toStdString(), "11.0000");
    EXPECT_TRUE(w.XBox(4)->hasFocus());

    // Accepting stores the definitions within their limits: the -2 column becomes 0 and X mode 1
    // becomes 7, while the heading is kept as it was.
    w.accept();
    EXPECT_EQ(g.s.Prj.RepDefs[RepHeadOne][0].Co[0], 0);
    EXPECT_EQ(g.s.Prj.RepDefs[RepCarbData][0].XAx, 7);
    EXPECT_EQ(g.s.Prj.RepDefs[RepHeadArea][0].Li[1], 1.0f);
    EXPECT_EQ(g.s.Prj.Hdng, heading);
    EXPECT_EQ(g.s.Prj.HdLnes, 2);
}

TEST(IntakeExhaustSetup, ChoosesTestsAndLiftsInDisplayUnits)
{
    GuiState g;
    // Metric display: 12.7 typed is stored as 12.7 / 25.4 = 0.5 and shown again as 12.7.
    g.s.UnitSystem = 2;
    g.s.Prj.IER_I1 = 2;
    frmIE_ReportSetup w(g.s);
    w.resize(760, 360);
    w.show();
    // Index 2 is test 2, as test 1 sits at index 1 and the second box shows the no-test entry.
    EXPECT_EQ(w.TestBox(0)->currentIndex(), 2);
    EXPECT_EQ(w.TestBox(1)->currentText().toStdString(), kNoTestEntry);
    g.Shot(w, "intake-exhaust-setup");
    w.LiftBox(0)->setText("12.7");
    w.TestBox(2)->setCurrentIndex(1);
    w.MakeReport();
    EXPECT_EQ(w.result(), -1);
    EXPECT_NEAR(g.s.Prj.IER_Lft[1], 0.5f, 1e-6);
    EXPECT_EQ(g.s.Prj.IER_E1, 1);
    // The second intake box was left on the no-test entry, stored as -1.
    EXPECT_EQ(g.s.Prj.IER_I2, -1);
    frmIE_ReportSetup again(g.s);
    EXPECT_EQ(again.LiftBox(0)->text().toStdString(), "12.7");
}

}  // namespace
}  // namespace brantel
