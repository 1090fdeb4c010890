/*
 * Builds the help window's HTML from the application state's file paths and the menu command
 * table, and shows it in a text browser. shownCaption turns a table caption into the text the menu
 * displays, listItems walks the menu tree recursively into nested lists, and contentsHtml
 * assembles the whole page. The constructor sets the page once, so it reflects the state as it was
 * when the window opened.
 */
#include "shell/ui/frmHelp.h"

#include <QDialogButtonBox>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "shell/AppState.h"
#include "shell/MenuTree.h"

namespace brantel {

namespace {

// A caption as the menu shows it: access-key marks removed, "&&" kept as "&".
QString shownCaption(const std::string& caption)
{
    // Each single '&' is dropped and "&&" becomes one '&': "Pick && &Edit" gives "Pick & Edit".
    QString out;
    const QString c = QString::fromStdString(caption).trimmed();
    for (int i = 0; i < c.size(); ++i) {
        if (c[i] == '&') {
            if (i + 1 < c.size() && c[i + 1] == '&') {
                out += '&';
                ++i;
            }
            continue;
        }
        out += c[i];
    }
    // Escaping comes after the marks are stripped, so the '&' kept from "&&" is shown literally as
    // "&amp;" in the HTML.
    return out.toHtmlEscaped();
}

// Appends one <ul> per menu level, recursing into submenus, so the nesting of the HTML follows the
// nesting of the command table.
void listItems(QString& html, const std::string& parent)
{
    html += "<ul>";
    for (const MenuItemDef* m : menuChildren(parent)) {
        // Items whose name contains '(' are per-project report entries and are left out of the
        // listing.
        if (m->name.find('(') != std::string::npos) continue;  // report definitions: named by the project
        html += "<li>" + shownCaption(m->caption);
        if (!m->shortcut.empty()) html += " &nbsp;<i>(" + QString::fromStdString(m->shortcut).toHtmlEscaped() + ")</i>";
        // A submenu is expanded only when its first child is an ordinary item; when its first
        // child is a report entry, one summary line stands in for all of its children.
        if (isSubmenu(m->name) && menuChildren(m->name).front()->name.find('(') == std::string::npos)
            listItems(html, m->name);
        else if (isSubmenu(m->name))
            html += " &mdash; the ten report definitions of this kind (Report Setup names them)";
        html += "</li>";
    }
    html += "</ul>";
}

}  // namespace

QString frmHelp::contentsHtml(const AppState& state)
{
    QString html;
    html += "<h2>Brantel</h2>";
    html += "<p>Brantel runs an air-flow bench: it reads the bench electronics (or readings typed in), "
            "drives the lift and vacuum motors, turns readings into actual and corrected flow, keeps every "
            "test in the test database, and finds, graphs, compares, reports and exchanges tests.</p>";
    html += "<h3>Files</h3><table cellspacing=4>";
    // The path is HTML-escaped because it comes from the state; the label is fixed text from the
    // calls below.
    auto row = [&](const char* what, const std::string& path) {
        html +=
            QString("<tr><td>%1</td><td><tt>%2</tt></td></tr>").arg(what, QString::fromStdString(path).toHtmlEscaped());
    };
    row("Data folders", state.DataRoot);
    row("Project file", state.ProjectFilePath);
    row("Test database", state.TestDatabasePath);
    row("Bench calibration", state.BenchCalDatabasePath);
    row("Sensor calibration", state.SensorCalFilePath);
    html += "</table>";
    html += "<p>Settings are kept in the project file and written back when the program ends "
            "(File, Exit); \"Exit -- No PRJ write\" leaves the project file as it is.</p>";
    html += "<h3>Commands</h3>";
    // menuChildren("") gives the top-level menus, each written as a bold heading followed by its
    // item tree.
    for (const MenuItemDef* top : menuChildren("")) {
        html += "<p><b>" + shownCaption(top->caption) + "</b></p>";
        listItems(html, top->name);
    }
    return html;
}

frmHelp::frmHelp(const AppState& state, QWidget* parent) : QDialog(parent)
{
    setObjectName("frmHelp");
    setWindowTitle("Brantel Help");
    auto* text = new QTextBrowser(this);
    text->setObjectName("txtHelp");
    // The HTML is set once here, so later changes to the state are not reflected in an open help
    // window.
    text->setHtml(contentsHtml(state));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected, which closes the dialog through reject.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(buttons);
    resize(640, 720);
}

}  // namespace brantel
