#pragma once
// The Report window: one report's fixed-pitch text in a text box filling the
// window. "&Print" builds the report again for the chosen printer (with the
// printout comment when comments are on); "&Save Report / Graph" writes the
// text, or a PDF for a ".pdf" name. Each report command opens a new window.
#include <QWidget>
#include <optional>
#include <string>

#include "shell/ui/PrintableWindow.h"
#include "shell/ui/SavableWindow.h"

class QPlainTextEdit;

namespace brantel {

struct AppState;
class frmMain;

class Report : public QWidget, public PrintableWindow, public SavableWindow {
    Q_OBJECT
public:
    Report(AppState& state, int reportCode, const QString& caption, const std::string& reportText,
           QWidget* parent = nullptr);

    int ReportCode() const { return reportCode_; }
    const std::string& ReportText() const { return reportText_; }
    QPlainTextEdit* TextBox() const { return text_; }

    void PrintOut(QPrinter& printer) override;
    void SaveToFile() override;
    // Saves under path without asking (SaveToFile after the file dialog).
    bool SaveTo(const std::string& path);

private:
    AppState& state_;
    int reportCode_;
    std::string reportText_;
    QPlainTextEdit* text_ = nullptr;
};

// Builds report `reportCode` on screen and shows it in a new Report window;
// nothing when the report cannot be made (its message was shown).
Report* ShowReport(frmMain& main, int reportCode);

// The printout comment ("Printout Comments"): the text to print, or nullopt
// when cancelled. Line breaks become blanks.
std::optional<std::string> GetAnnotation(const std::string& start, QWidget* parent);

// The Report menu, "&Save Report / Graph" for saving windows, and the report
// setup commands.
void InstallReportCommands(frmMain& window);

}  // namespace brantel
