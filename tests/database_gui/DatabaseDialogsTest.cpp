// The customer and custom-name windows bound to their editors: adding a
// customer through the question, OK and Cancel, the delete warning, the
// 20-character rule of the custom names.
#include "database/DBTestData.h"
#include "database/KDDatabase.h"
#include "database/ui/frmCustomer.h"
#include "database/ui/frmNameEdit.h"
#include "platform/Messages.h"
#include "support/TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <filesystem>

using namespace brantel;
namespace fs = std::filesystem;

namespace {

// Seeds customer 4, Acme, and one test that refers to it, so the customer window starts with a
// customer that has tests.
struct TempDb {
    test::TempDir tmp{"brantel-dlg"};
    std::string path = tmp.file("BN Tests.mdb");
    TempDb()
    {
        EXPECT_TRUE(DBTestData::CreateDefaultTestDatabase(path));
        sqlite::Database db(path);
        db.exec("INSERT INTO TblCustomer (ID, Name) VALUES (4, 'Acme')");
        db.exec("INSERT INTO TblTest (TestKind, CustomerID) VALUES (5, 4)");
    }
    long long count(const std::string& sql)
    {
        sqlite::Database db(path);
        auto s = db.prepare(sql);
        s.step();
        return std::get<long long>(s.value(0));
    }
};

}  // namespace

TEST(CustomerWindow, AddThroughQuestionThenOkOrCancel)
{
    TempDb db;
    CapturingMessages msgs;
    ScopedMessages guard(msgs);
    for (bool ok : {false, true}) {
        frmCustomer w(db.path);
        EXPECT_EQ(w.windowTitle(), "Customers");
        // The answer is queued before the question is asked. Leaving the name box then reads it.
        msgs.Answers.push_back(MessageAnswer::Yes);
        w.nameBox()->setEditText("O'Brien Racing");
        w.nameBoxLeft();
        ASSERT_FALSE(msgs.Shown.empty());
        EXPECT_EQ(msgs.Shown.back().Text, "Add a New Customer?");
        EXPECT_EQ(msgs.Shown.back().Title, "New Customer?");
        // The new name joins Acme in the list at once, but reaches the table only on accept.
        // Reject leaves no row.
        EXPECT_EQ(w.nameBox()->count(), 2);
        w.phoneBox()->setText("555");
        if (ok) w.accept();
        else w.reject();
        EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer WHERE Name = 'O''Brien Racing' AND Phone = '555'"),
                  ok ? 1 : 0);
    }
}

TEST(CustomerWindow, DeleteOfCustomerWithTestsShowsWarning)
{
    TempDb db;
    frmCustomer w(db.path);
    // The current customer has a test, so a warning is shown instead of a deletion. After OK the
    // row remains.
    w.deleteClicked();
    EXPECT_FALSE(w.warningLabel()->isHidden());
    EXPECT_EQ(w.warningLabel()->text().toStdString(), CatalogEditor::kCustomerHasTests);
    w.accept();
    EXPECT_EQ(db.count("SELECT count(*) FROM TblCustomer"), 1);
}

TEST(OperatorWindow, CaptionAndFields)
{
    TempDb db;
    frmOperator w(db.path);
    EXPECT_EQ(w.windowTitle(), "Operators");
    // The operator window has no phone field.
    EXPECT_EQ(w.phoneBox(), nullptr);
}

TEST(NameEditWindow, LongTextKeepsFocusAndIsCut)
{
    TempDb db;
    KDDatabase::ReadCustomDataNames(db.path);
    frmNameEdit w(db.path);
    w.field(1)->setText(QString(25, 'a'));
    // Text over 20 characters makes leaving fail, keeping focus, and is cut to 20.
    EXPECT_FALSE(w.fieldLeft(1));
    EXPECT_EQ(w.field(1)->text(), QString(20, 'a'));
    w.field(2)->setText("Cam");
    EXPECT_TRUE(w.fieldLeft(2));
    w.accept();
    // Names in memory are cleared so that "Cam" must come from the database written on accept.
    KDDatabase::CustomDataNames().fill("");
    KDDatabase::ReadCustomDataNames(db.path);
    EXPECT_EQ(KDDatabase::CustomDataNames()[2], "Cam");
}
