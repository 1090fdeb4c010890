/*
 * Builds 26 line edits from the editor's initial texts and checks each one as it is left. On OK it
 * passes all 26 texts, in order A to Z, to the editor to commit. Errors during loading or
 * committing are reported through the error trace, and the dialog then closes.
 */
#include "database/ui/frmNameEdit.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "shell/ErrorTrace.h"

namespace brantel {

frmNameEdit::frmNameEdit(const std::string& mainPath, QWidget* parent) : QDialog(parent), editor_(mainPath)
{
    setObjectName("frmNameEdit");
    setWindowTitle("Names for Custom Data Entries");
    auto* layout = new QVBoxLayout(this);
    auto* warning = new QLabel(CustomNamesEditor::kWarning, this);
    warning->setObjectName("lblWarning");
    warning->setWordWrap(true);
    layout->addWidget(warning);
    auto* grid = new QGridLayout;
    auto texts = editor_.InitialTexts();
    // Fields lie in two columns of 13. For n = 14: row (13 % 13) = 0 and col 13 / 13 * 2 = 2, so
    // Custom N heads the second label/edit pair. fields_ keeps index n - 1 so field(n) finds it.
    for (int n = 1; n <= 26; ++n) {
        auto* label = new QLabel(QString::fromStdString(CustomNamesEditor::FieldCaption(n)), this);
        auto* edit = new QLineEdit(QString::fromStdString(texts[(size_t)n - 1]), this);
        edit->setObjectName(QString("txtCustom%1").arg(QChar('A' + n - 1)));
        int row = (n - 1) % 13, col = (n - 1) / 13 * 2;
        grid->addWidget(label, row, col);
        grid->addWidget(edit, row, col + 1);
        fields_.push_back(edit);
        // n is captured by value so each handler checks its own field.
        connect(edit, &QLineEdit::editingFinished, this, [this, n] { fieldLeft(n); });
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &frmNameEdit::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmNameEdit::reject);
}

void frmNameEdit::Run(const std::string& mainPath, QWidget* parent)
{
    ETracker trk("frmNameEdit", "Form_Load");
    try {
        frmNameEdit dialog(mainPath, parent);
        dialog.exec();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

// An unacceptable text beeps, is replaced by its cut form, and keeps the focus; the false result
// tells the caller the field was not left.
bool frmNameEdit::fieldLeft(int n)
{
    QLineEdit* e = field(n);
    std::string text = e->text().toStdString();
    if (CustomNamesEditor::FieldLeaveOk(text)) return true;
    QApplication::beep();
    e->setText(QString::fromStdString(CustomNamesEditor::Cut(text)));
    e->setFocus();
    return false;
}

void frmNameEdit::accept()
{
    ETracker trk("frmNameEdit", "cmdOK_Click");
    try {
        // The texts follow fields_, so index 0 is Custom Data A.
        std::vector<std::string> texts;
        for (auto* e : fields_) texts.push_back(e->text().toStdString());
        editor_.Commit(texts);
        QDialog::accept();
    } catch (...) {
        ErrorTrace().Report(trk);
        // A failed commit is reported and the dialog closes as rejected, with nothing accepted.
        reject();
    }
}

}  // namespace brantel
