#pragma once
// "Names for Custom Data Entries": 26 fields "Custom Data A" .. "Custom Data
// Z" filled from the custom data names, a warning that the names apply to
// every test, OK (stores the names) and Cancel. Logic: CustomNamesEditor.
#include <QDialog>

#include <string>
#include <vector>

#include "database/CatalogEditors.h"

class QLineEdit;

namespace brantel {

class frmNameEdit : public QDialog {
    Q_OBJECT
public:
    frmNameEdit(const std::string& mainPath, QWidget* parent = nullptr);
    static void Run(const std::string& mainPath, QWidget* parent);

    QLineEdit* field(int n) const { return fields_[(size_t)n - 1]; }  // 1..26
    // A field was left; false when it had to keep the focus.
    bool fieldLeft(int n);

public slots:
    void accept() override;

private:
    CustomNamesEditor editor_;
    std::vector<QLineEdit*> fields_;
};

}  // namespace brantel
