// The Report menu: the sixty custom reports, the notes and intake / exhaust
// reports and the report setup; and "&Save Report / Graph" for every window
// that saves itself.
#include "reports/TestReports.h"
#include "reports/ui/ReportSetup.h"
#include "reports/ui/ReportWindow.h"
#include "shell/Beep.h"
#include "shell/MenuTree.h"
#include "shell/ui/SavableWindow.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

// The stored title of every definition, six kinds by ten numbers, for the custom report menu.
std::array<std::array<std::string, 10>, 6> ReportTitles(const AppState& s)
{
    std::array<std::array<std::string, 10>, 6> titles;
    for (size_t k = 0; k < 6; ++k)
        for (size_t d = 0; d < 10; ++d) titles[k][d] = s.Prj.RepDefs[k][d].Tit;
    return titles;
}

int NotesCode(const frmMain& m)
{
    // The active child window's object name chooses the notes report: port map, carburetor graph,
    // or else the head notes report (including when no child window is active).
    const QWidget* active = m.ActiveChildWindow();
    const QString name = active ? active->objectName() : QString();
    if (name == "frmPortMap") return kReportNotesMap;
    if (name == "frmCarbGraph") return kReportNotesCarb;
    return kReportNotesHead;
}

}  // namespace

void InstallReportCommands(frmMain& window)
{
    frmMain* m = &window;
    // Menu item d of kind k runs report code 10 * k + d, the same coding BuildReport decodes. The
    // code is captured by value for each handler.
    for (int k = 0; k < kReportKinds; ++k)
        for (int d = 0; d < kReportDefinitions; ++d)
            window.setCommandHandler(QString::fromStdString(menuArrayItemName(customReportMenuBases()[size_t(k)], d)),
                                     [m, code = 10 * k + d] { ShowReport(*m, code); });
    window.setCommandHandler("mnuReportNotes", [m] { ShowReport(*m, NotesCode(*m)); });
    window.setCommandHandler("mnuReportIntakeExhaust", [m] {
        // The report is shown only when the dialog ends with -1, which is what its Make Report
        // button returns.
        if (frmIE_ReportSetup::ConfigureIE_Report(m->state(), m) == -1) ShowReport(*m, kReportIntakeExhaust);
    });
    window.setCommandHandler("mnuReportSetup", [m] {
        ReportSetup dialog(m->state(), m);
        // The custom report menu titles are rebuilt only after OK, since Cancel leaves the
        // definitions unchanged.
        if (dialog.exec() == QDialog::Accepted) m->UpdateCustomReportMenu(ReportTitles(m->state()));
    });
    window.setCommandHandler("mnuFileSave", [m] {
        // Only an active child window that implements SavableWindow can save. Anything else, or no
        // window, just beeps.
        if (auto* w = dynamic_cast<SavableWindow*>(m->ActiveChildWindow())) w->SaveToFile();
        else Beep();
    });
}

}  // namespace brantel
