/*
 * Shows a built report's text in an MDI child window and prints or saves it again. ShowReport
 * builds the report once with a ReportBuilder and hands the text and report code to a new Report,
 * then sizes its sub-window. PrintOut does not print the stored text: it rebuilds the report from
 * its code into a printer sink, asking first through GetAnnotation when comments are on.
 * SaveToFile starts its file dialog from a path that all Report windows share through
 * LastReportFile.
 */
#include "reports/ui/ReportWindow.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/Messages.h"
#include "reports/ReportFiles.h"
#include "reports/TestReports.h"
#include "reports/ui/QtPrinterSink.h"
#include "shell/Beep.h"
#include "shell/ErrorTrace.h"
#include "shell/FileNameDialog.h"
#include "shell/ui/frmMain.h"

namespace brantel {

namespace {

// Drops the CR of each CR LF pair so the box shows one break per line, and keeps a lone CR;
// "A\r\nB" becomes "A\nB".
QString ScreenText(const std::string& reportText)
{
    std::string s;
    for (size_t i = 0; i < reportText.size(); ++i)
        if (!(reportText[i] == '\r' && i + 1 < reportText.size() && reportText[i + 1] == '\n')) s += reportText[i];
    return QString::fromStdString(s);
}

// The "PRINTING" banner (frmPrinting) shown while a printout is built.
class frmPrinting : public QLabel {
public:
    // A frameless tool window that stays on top, centred on the parent's top-level window and
    // shown at once, so it is visible while BuildReport runs.
    explicit frmPrinting(QWidget* parent)
        : QLabel("PRINTING", parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    {
        setObjectName("frmPrinting");
        QFont f = font();
        f.setPointSize(18);
        f.setBold(true);
        setFont(f);
        setStyleSheet("color: red; background: white; padding: 12px;");
        setAlignment(Qt::AlignCenter);
        adjustSize();
        if (parent) move(parent->window()->geometry().center() - rect().center());
        show();
    }
    void KillMe() { close(); }
};

// One path for every Report window for the program's whole run.
std::string& LastReportFile()
{
    static std::string path;
    return path;
}

}  // namespace

Report::Report(AppState& state, int reportCode, const QString& caption, const std::string& reportText, QWidget* parent)
    : QWidget(parent), state_(state), reportCode_(reportCode), reportText_(reportText)
{
    setObjectName("Report");
    setWindowTitle(caption);
    // The window deletes itself on close, so the pointer ShowReport returns is invalid after that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    text_ = new QPlainTextEdit(this);
    text_->setObjectName("txtReport");
    text_->setFont(ReportFont(10));
    text_->setLineWrapMode(QPlainTextEdit::NoWrap);
    text_->setReadOnly(true);
    text_->setPlainText(ScreenText(reportText));
    layout->addWidget(text_);
    // At least 300 twips (20 pixels) high.
    setMinimumHeight(20);
    resize(700, 480);
}

void Report::PrintOut(QPrinter& printer)
{
    RunReported("Report", "PrintOut", [&] {
        std::string comment;
        // With comments on, Cancel aborts the whole printout, and the typed text becomes the start
        // text for the next printout.
        if (state_.Prj.UAnn) {
            const auto typed = GetAnnotation(state_.Prj.Ann, this);
            if (!typed) return;
            comment = *typed;
            state_.Prj.Ann = comment;
        }
        // A stack object, so the banner also goes away if the build leaves early.
        frmPrinting banner(this);
        QtPrinterSink sink(printer);
        ReportBuilder b(state_, &sink);
        // A failed build is signalled here only by a beep.
        if (!BuildReport(b, reportCode_, comment)) Beep();
        banner.KillMe();
    });
}

bool Report::SaveTo(const std::string& path)
{
    try {
        // Any std::exception from writing becomes a warning box and false.
        SaveReport(path, state_, reportCode_, reportText_);
        return true;
    } catch (const std::exception&) {
        Beep();
        Messages().Show(MessageIcon::Warning, MessageButtons::Ok, " ",
                        "WARNING:  An error occured while writing the file", MessageAnswer::Ok);
        return false;
    }
}

void Report::SaveToFile()
{
    std::string& path = LastReportFile();
    // Seeded from the project's report file name only while nothing has been kept yet.
    if (path.empty()) path = state_.Prj.RepF;
    bool cancelled = false;
    // A failed dialog and a cancel both end here without saving.
    if (!GetFileName(kFileReport, cancelled, path) || cancelled) return;
    SaveTo(path);
}

Report* ShowReport(frmMain& main, int reportCode)
{
    AppState& state = main.state();
    ReportBuilder b(state);
    // No window is made when the report cannot be built.
    if (!BuildReport(b, reportCode)) return nullptr;
    auto* w = new Report(state, reportCode, QString::fromStdString(ReportCaption(state, reportCode)), b.ReportText);
    QMdiSubWindow* sub = main.AddChildWindow(w);
    // Wide enough for 80 columns, as high as the frame allows.
    const int width = QFontMetrics(ReportFont(10)).horizontalAdvance(QString(82, 'M')) + 40;
    const QWidget* area = sub ? sub->mdiArea() : nullptr;
    // The width is capped at the MDI area's width, and the height is three quarters of the area
    // but at least 200; an area 900 high gives 675.
    if (sub && area) sub->resize(std::min(width, area->width()), std::max(area->height() * 3 / 4, 200));
    main.ShowChildWindow(w);
    return w;
}

std::optional<std::string> GetAnnotation(const std::string& start, QWidget* parent)
{
    QDialog d(parent);
    d.setObjectName("frmAnnotation");
    d.setWindowTitle("Printout Comments");
    auto* layout = new QVBoxLayout(&d);
    layout->addWidget(new QLabel("Enter Comments for this Printout", &d));
    auto* box = new QPlainTextEdit(&d);
    box->setObjectName("txtAnnotation");
    box->setPlainText(QString::fromStdString(start));
    layout->addWidget(box);
    auto* buttons = new QDialogButtonBox(&d);
    buttons->addButton("Print", QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addWidget(buttons);
    if (d.exec() != QDialog::Accepted) return std::nullopt;
    std::string text = box->toPlainText().toStdString();
    std::string out;
    // A CR right before an LF is dropped and any other CR or LF becomes a blank, so "a\r\nb" gives
    // "a b" and "a\n\nb" gives "a  b".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out += (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    }
    return out;
}

}  // namespace brantel
