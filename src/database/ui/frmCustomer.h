#pragma once
// "Customers" and "Operators": a name box listing the entries in name order,
// the fields of the selected entry, "Delete Customer" / "Delete Operator",
// OK and Cancel. The logic is CatalogEditor (database/CatalogEditors.h);
// this window binds widgets to it.
#include <QDialog>

#include <memory>
#include <string>

#include "database/CatalogEditors.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace brantel {

class frmCustomer : public QDialog {
    Q_OBJECT
public:
    // Throws when the database cannot be read (the caller reports it).
    frmCustomer(const std::string& mainPath, QWidget* parent = nullptr,
                CatalogEditor::Kind kind = CatalogEditor::Kind::Customers);
    ~frmCustomer() override;

    // Opens the editor modally; errors are reported through the error trace
    // and the editor closes.
    static void Run(const std::string& mainPath, QWidget* parent, CatalogEditor::Kind kind);

    CatalogEditor& editor() { return *editor_; }
    QComboBox* nameBox() const { return cmbName_; }
    QLineEdit* phoneBox() const { return txtPhone_; }
    QCheckBox* inactiveBox() const { return chkInactive_; }
    QLabel* warningLabel() const { return lblWarning_; }
    QPushButton* deleteButton() const { return cmdDelete_; }

    // The name box was left (also called by the tests).
    void nameBoxLeft();
    void deleteClicked();

public slots:
    void accept() override;

private:
    CatalogFields shownFields() const;
    void showCurrent();
    void fillList();

    std::unique_ptr<CatalogEditor> editor_;
    QComboBox* cmbName_ = nullptr;
    QLineEdit* txtPhone_ = nullptr;
    QLineEdit* txtFax_ = nullptr;
    QLineEdit* txtExtra1_ = nullptr;
    QLineEdit* txtExtra2_ = nullptr;
    QCheckBox* chkInactive_ = nullptr;
    QLabel* lblWarning_ = nullptr;
    QPushButton* cmdDelete_ = nullptr;
    bool busy_ = false;
};

class frmOperator : public frmCustomer {
    Q_OBJECT
public:
    explicit frmOperator(const std::string& mainPath, QWidget* parent = nullptr)
        : frmCustomer(mainPath, parent, CatalogEditor::Kind::Operators)
    {
    }
};

}  // namespace brantel
