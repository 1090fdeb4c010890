/*
 * Binds a customer or operator dialog to a CatalogEditor, which holds the entries and the current
 * selection, so the window only copies values between its widgets and the editor. After building
 * the widgets, the constructor calls fillList to load the name box from the editor's entries, then
 * showCurrent to copy the current entry's fields into the widgets. Picking a name or leaving the
 * name box passes the shown fields to the editor and then refreshes from it. Delete either shows
 * the editor's refusal or reloads the list, and OK commits. The busy_ flag is raised whenever the
 * code itself changes the name box, so the box's handlers ignore those changes.
 */
#include "database/ui/frmCustomer.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/Messages.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {
QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }
}  // namespace

frmCustomer::frmCustomer(const std::string& mainPath, QWidget* parent, CatalogEditor::Kind kind)
    : QDialog(parent), editor_(std::make_unique<CatalogEditor>(kind, mainPath))
{
    // Only customers get the phone, fax and two custom fields. For operators those pointers stay
    // null, and shownFields and showCurrent test txtPhone_ to tell the two kinds apart.
    const bool customers = kind == CatalogEditor::Kind::Customers;
    setObjectName(customers ? "frmCustomer" : "frmOperator");
    setWindowTitle(editor_->Caption());
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    cmbName_ = new QComboBox(this);
    cmbName_->setObjectName(customers ? "cmbCustomer" : "cmbOperator");
    // The box is editable but never inserts what is typed; a new name reaches the list only
    // through nameBoxLeft, which asks first.
    cmbName_->setEditable(true);
    cmbName_->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(customers ? "Customer" : "Operator", cmbName_);
    auto line = [&](const char* name, const char* caption, int maxLength) {
        auto* e = new QLineEdit(this);
        e->setObjectName(name);
        e->setMaxLength(maxLength);
        form->addRow(caption, e);
        return e;
    };
    if (customers) {
        txtPhone_ = line("txtPhone", "Phone", 25);
        txtFax_ = line("txtFax", "Fax", 25);
        txtExtra1_ = line("txtExtra1", "Custom 1", 40);
        txtExtra2_ = line("txtExtra2", "Custom 2", 40);
    }
    chkInactive_ = new QCheckBox("Inactive", this);
    chkInactive_->setObjectName("chkInactive");
    form->addRow("", chkInactive_);
    layout->addLayout(form);
    lblWarning_ = new QLabel(this);
    lblWarning_->setObjectName("lblWarning");
    lblWarning_->setWordWrap(true);
    // The label stays hidden until a delete is refused.
    lblWarning_->hide();
    layout->addWidget(lblWarning_);
    cmdDelete_ = new QPushButton(customers ? "Delete Customer" : "Delete Operator", this);
    cmdDelete_->setObjectName("cmdDelete");
    layout->addWidget(cmdDelete_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);

    // The list is filled before showCurrent sets its index. Both run before any signal is
    // connected, so no handler sees the setup.
    fillList();
    showCurrent();

    connect(buttons, &QDialogButtonBox::accepted, this, &frmCustomer::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &frmCustomer::reject);
    connect(cmdDelete_, &QPushButton::clicked, this, &frmCustomer::deleteClicked);
    // The fields still on screen are passed along with the newly picked index.
    connect(cmbName_, QOverload<int>::of(&QComboBox::activated), this, [this](int index) {
        if (busy_) return;
        editor_->Select(index, shownFields());
        showCurrent();
    });
    connect(cmbName_->lineEdit(), &QLineEdit::editingFinished, this, &frmCustomer::nameBoxLeft);
}

frmCustomer::~frmCustomer() = default;

// A failure while building or running the dialog is reported under the tracker named for the kind,
// and the dialog is gone once the scope ends.
void frmCustomer::Run(const std::string& mainPath, QWidget* parent, CatalogEditor::Kind kind)
{
    ETracker trk(kind == CatalogEditor::Kind::Customers ? "frmCustomer" : "frmOperator", "Form_Load");
    try {
        frmCustomer dialog(mainPath, parent, kind);
        dialog.exec();
    } catch (...) {
        ErrorTrace().Report(trk);
    }
}

// For operators only Inactive is taken from the window; the other fields keep their CatalogFields
// defaults.
CatalogFields frmCustomer::shownFields() const
{
    CatalogFields f;
    if (txtPhone_) {
        f.Phone = S(txtPhone_->text());
        f.Fax = S(txtFax_->text());
        f.Extra1 = S(txtExtra1_->text());
        f.Extra2 = S(txtExtra2_->text());
    }
    f.Inactive = chkInactive_->isChecked();
    return f;
}

// Clearing and refilling the box moves its current index, so busy_ keeps the handlers quiet. Each
// item carries the entry's ID as its data.
void frmCustomer::fillList()
{
    busy_ = true;
    cmbName_->clear();
    for (const auto& e : editor_->Entries()) cmbName_->addItem(Q(e.Name), QVariant::fromValue<qlonglong>(e.ID));
    cmbName_->setCurrentIndex(editor_->Current());
    busy_ = false;
}

// The fields are written first, then the index. A current index below zero selects nothing and
// also empties the typed text.
void frmCustomer::showCurrent()
{
    CatalogFields f = editor_->CurrentFields();
    if (txtPhone_) {
        txtPhone_->setText(Q(f.Phone));
        txtFax_->setText(Q(f.Fax));
        txtExtra1_->setText(Q(f.Extra1));
        txtExtra2_->setText(Q(f.Extra2));
    }
    chkInactive_->setChecked(f.Inactive);
    busy_ = true;
    cmbName_->setCurrentIndex(editor_->Current());
    if (editor_->Current() < 0) cmbName_->setEditText("");
    busy_ = false;
}

void frmCustomer::nameBoxLeft()
{
    if (busy_) return;
    std::string text = S(cmbName_->currentText());
    // Text of only spaces and tabs is ignored, leaving the selection unchanged.
    if (text.find_first_not_of(" \t") == std::string::npos) return;
    if (editor_->LeaveNameBox(text, shownFields())) {
        showCurrent();
        return;
    }
    // The busy_ guard makes an editingFinished raised while the question is open return at once.
    busy_ = true;
    QApplication::beep();
    MessageAnswer answer = QuestionBox(editor_->AddQuestion(), MessageButtons::YesNo, MessageAnswer::Yes,
                                       editor_->AddTitle());
    busy_ = false;
    // Yes adds the typed name with the shown fields and reloads the list; No returns the focus so
    // the name can be corrected.
    if (answer == MessageAnswer::Yes) {
        editor_->Add(text, shownFields());
        fillList();
        showCurrent();
    } else {
        cmbName_->setFocus();
    }
}

void frmCustomer::deleteClicked()
{
    ETracker trk(objectName().toStdString(), "cmdDelete_Click");
    try {
        // A returned warning means nothing was deleted. It shows for 4000 ms while the list stays
        // as it was.
        if (auto warning = editor_->DeleteCurrent()) {
            QApplication::beep();
            lblWarning_->setText(Q(*warning));
            lblWarning_->show();
            QTimer::singleShot(4000, lblWarning_, &QLabel::hide);
            return;
        }
        fillList();
        showCurrent();
    } catch (...) {
        ErrorTrace().Report(trk);
        reject();
    }
}

// The dialog closes as accepted only after Commit returns; a thrown error is reported and the
// dialog ends as rejected.
void frmCustomer::accept()
{
    ETracker trk(objectName().toStdString(), "cmdOK_Click");
    try {
        editor_->Commit(shownFields());
        QDialog::accept();
    } catch (...) {
        ErrorTrace().Report(trk);
        reject();
    }
}

}  // namespace brantel
