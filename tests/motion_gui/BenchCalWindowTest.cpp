// "Hardware & Units Setup" and the move/setpoint dialog as real windows:
// changing the measurement system, OK, and the next number shown is in the
// new unit; a setpoint above 210 keeps the dialog open.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QRadioButton>
#include <QTabWidget>

#include <filesystem>
#include <fstream>

#include "bench/BenchCal.h"
#include "bench/BenchCalEditor.h"
#include "bench/Motion.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "bench/ui/BenchPorts.h"
#include "bench/ui/frmBenchCal.h"
#include "bench/ui/frmExactMove.h"
#include "model/Units.h"
#include "platform/Messages.h"
#include "platform/Sqlite.h"
#include "shell/AppState.h"
#include "support/TestSupport.h"

using namespace brantel;
namespace fs = std::filesystem;

namespace {

struct WindowFixture : testing::Test {
    CapturingMessages boxes;
    ScopedMessages useBoxes{boxes};
    test::TempDir tmp{"benchcal-gui"};
    fs::path dir = tmp.dir;
    AppState app;
    SensorCalibration savedCal = sensorCalibration();
    CurrentBench savedBench = currentBench();

    void SetUp() override
    {
        app.BenchCalDatabasePath = (dir / "FlowBenchCal.mdb").string();
        app.SensorCalFilePath = (dir / "Corvex.cal").string();
        app.UnitSystem = 0;
        app.Prj.DeprSetpoint = 28;
        app.Prj.PowerLevel = 20;
        dbBenchCal::CreateDefaultBenchCalibration(app.BenchCalDatabasePath, currentBench());
        sensorCalibration() = SensorCalibration{};
    }
    void TearDown() override
    {
        sensorCalibration() = savedCal;
        currentBench() = savedBench;
    }
};

TEST_F(WindowFixture, ChangingTheUnitSystemShowsTheNextNumberInTheNewUnit)
{
    {
        frmBenchCal w(app, nullptr);
        w.show();
        EXPECT_EQ(w.windowTitle(), "Hardware & Units Setup");
        ASSERT_EQ(w.tabs()->count(), 4);
        EXPECT_EQ(w.tabs()->tabText(3), "Computer ");
        EXPECT_EQ(w.benchList()->currentRow(), 2);
        ASSERT_NE(w.benchBox(0), nullptr);
        EXPECT_EQ(w.benchBox(0)->text().toStdString(), " 35.7");
        // The temperature offsets are typed in the unit the caption names.
        auto* offset = w.findChild<QLabel*>("lblOffset");
        ASSERT_NE(offset, nullptr);
        EXPECT_EQ(offset->text(), "Offset (F)");
        w.unitOption(2)->click();
        ASSERT_TRUE(w.unitOption(2)->isChecked());
        w.tabs()->setCurrentIndex(1);  // leaving "General" applies the system at once
        EXPECT_EQ(w.benchBox(0)->text().toStdString(), FormatFlow(35.7f, 3, 1, 2));
        EXPECT_EQ(offset->text(), "Offset (C)");
        w.accept();
    }
    EXPECT_EQ(app.UnitSystem, 2);
    EXPECT_TRUE(fs::exists(app.SensorCalFilePath));
    EXPECT_FLOAT_EQ(currentBench().CurrentRangeCal(1), 35.7f);

    // The next window opens in the new unit.
    frmBenchCal again(app, nullptr);
    EXPECT_EQ(again.benchBox(0)->text().toStdString(), FormatFlow(35.7f, 3, 1, 2));
    EXPECT_TRUE(again.unitOption(2)->isChecked());
    again.reject();
}

// Version 8 has no sensor electronics: no sensor grid, no live readings;
// the motor controls and gains stay.
TEST_F(WindowFixture, Version8ShowsNoSensorGrid)
{
    for (int hw : {8, 11}) {
        sensorCalibration().HardwareVer = hw;
        frmBenchCal w(app, nullptr);
        w.show();
        w.tabs()->setCurrentIndex(2);
        auto* sensors = w.findChild<QGroupBox*>("fraSensors");
        ASSERT_NE(sensors, nullptr);
        EXPECT_EQ(sensors->isVisible(), hw != 8) << hw;
        EXPECT_TRUE(w.gridBox(15)->isVisible()) << hw;
        w.reject();
    }
}

// A frame caption with "&" shows it, not a shortcut underline.
TEST_F(WindowFixture, FrameCaptionsShowTheirAmpersand)
{
    frmBenchCal w(app, nullptr);
    auto* frame = w.findChild<QGroupBox*>("fraBench");
    ASSERT_NE(frame, nullptr);
    w.benchList()->setCurrentRow(16);
    EXPECT_EQ(frame->title(), " Pitot && Pipe Diameter");
    w.benchList()->setCurrentRow(15);
    EXPECT_EQ(frame->title(), " Area && Air Speed ");
    w.reject();
}

TEST_F(WindowFixture, OKWithoutLeavingTheFirstTabAppliesTheUnitToo)
{
    {
        frmBenchCal w(app, nullptr);
        w.unitOption(3)->setChecked(true);
        w.accept();
    }
    EXPECT_EQ(app.UnitSystem, 3);
    EXPECT_FLOAT_EQ(currentBench().CurrentRangeCal(1), 35.7f);
}

// Version 8 electronics speak the binary frame on a model-5 bench and the
// masked text on the others (model 3 counting depression by 50). The model
// is chosen here; the program's link, which the measuring window reads
// through, must follow the bench in use once OK has stored it.
TEST_F(WindowFixture, BenchModelChosenInTheWindowReachesTheProgramsLink)
{
    sensorCalibration().HardwareVer = 8;
    SensorLink& link = *benchPorts().Link;
    struct Case {
        int modelRow;  // in the "Model" list
        int model;
        FrameKind kind;
    };
    for (Case c : {Case{0, 5, FrameKind::ProductBinary}, Case{4, 3, FrameKind::ProductText}}) {
        SCOPED_TRACE(c.model);
        {
            frmBenchCal w(app, nullptr);
            w.benchList()->setCurrentRow(int(BenchModelList().size()) - 1);  // "Brantel!"
            auto* model = w.findChild<QComboBox*>("cmbModel");
            ASSERT_NE(model, nullptr);
            model->setCurrentIndex(c.modelRow);
            w.accept();
        }
        EXPECT_EQ(BenchModelOf(currentBench()), c.model);
        link.Tick();
        EXPECT_EQ(link.Environment().BenchModel, c.model);
        ASSERT_NE(link.CurrentFormat(), nullptr);
        EXPECT_EQ(link.CurrentFormat()->kind, c.kind);
    }
}

TEST_F(WindowFixture, CancelKeepsTheUnitSystem)
{
    {
        frmBenchCal w(app, nullptr);
        w.unitOption(1)->setChecked(true);
        w.tabs()->setCurrentIndex(2);
        w.gridBox(15)->setText("60");
        emit w.gridBox(15)->editingFinished();
        EXPECT_EQ(sensorCalibration().PGain, 60);
        w.reject();
    }
    EXPECT_EQ(app.UnitSystem, 0);
    EXPECT_EQ(sensorCalibration().PGain, 82);
}

// OK whose save fails tells the user and leaves the window open; once the
// cause is mended, OK saves and closes.
TEST_F(WindowFixture, AFailedSaveKeepsTheWindowOpen)
{
    frmBenchCal w(app, nullptr);
    w.show();
    w.benchList()->setCurrentRow(1);  // SF300
    w.benchBox(0)->setText("25");
    {
        std::ofstream garbage(app.BenchCalDatabasePath, std::ios::binary | std::ios::trunc);
        garbage << "not a calibration database";
    }
    boxes.Reset();
    w.accept();
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.result(), 0);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    EXPECT_NE(boxes.LastText().find("The bench calibrations were not saved."), std::string::npos);
    EXPECT_FALSE(fs::exists(app.SensorCalFilePath));

    fs::remove(app.BenchCalDatabasePath);
    CurrentBench scratch;
    dbBenchCal::CreateDefaultBenchCalibration(app.BenchCalDatabasePath, scratch);
    w.accept();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.result(), int(QDialog::Accepted));
    EXPECT_EQ(currentBench().CurrentBenchCode, 1);
    EXPECT_EQ(currentBench().CurrentRangeCal(1), 25.0f);
}

// A table that could not be read: the bench list and the frame take nothing
// and the window says why.
TEST_F(WindowFixture, AnUnreadableTableGreysTheBenchAndSaysWhy)
{
    {
        sqlite::Database d(app.BenchCalDatabasePath);
        d.exec("DROP TABLE BenchCal");
    }
    frmBenchCal w(app, nullptr);
    ASSERT_EQ(boxes.Shown.size(), 1u);
    auto* problem = w.findChild<QLabel*>("lblTableProblem");
    ASSERT_NE(problem, nullptr);
    EXPECT_TRUE(problem->text().contains("could not be read"));
    EXPECT_FALSE(w.benchList()->isEnabled());
    EXPECT_FALSE(w.benchBox(0)->isEnabled());
    w.accept();
    sqlite::Database d(app.BenchCalDatabasePath, sqlite::OpenMode::ReadOnly);
    EXPECT_FALSE(d.hasTable(kBenchCalTable));
}

TEST_F(WindowFixture, SetpointAbove210KeepsTheDialogOpen)
{
    frmExactMove d(app, frmExactMove::Mode::Setpoint, false, nullptr);
    EXPECT_EQ(d.windowTitle(), "Depression Setpoint");
    EXPECT_FALSE(d.powerBox()->isEnabled());
    EXPECT_EQ(d.textBox()->text().toStdString(), "28.0");
    d.show();
    d.textBox()->setText("250");
    d.accept();
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.errorLabel()->text(), "Depression Is Too High");
    EXPECT_EQ(app.Prj.DeprSetpoint, 28.0f);
    d.textBox()->setText("30");
    d.accept();
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(app.Prj.DeprSetpoint, 30.0f);
}

TEST_F(WindowFixture, PowerLevelBoxSwapsTheValues)
{
    app.Prj.UsePowerLevel = false;
    frmExactMove d(app, frmExactMove::Mode::Setpoint, true, nullptr);
    d.textBox()->setText("25");
    d.powerBox()->setChecked(true);
    EXPECT_EQ(d.textBox()->text().toStdString(), " 20.0");
    d.textBox()->setText("45");
    d.accept();
    EXPECT_TRUE(app.Prj.UsePowerLevel);
    EXPECT_EQ(app.Prj.DeprSetpoint, 25.0f);
    EXPECT_EQ(app.Prj.PowerLevel, 45.0f);
}

TEST_F(WindowFixture, MoveTargetInDisplayUnits)
{
    app.UnitSystem = 2;
    motorState().MoveTarget = 0.5f;
    frmExactMove d(app, frmExactMove::Mode::Move, false, nullptr);
    EXPECT_EQ(d.windowTitle(), "Move To");
    EXPECT_FALSE(d.powerBox()->isVisibleTo(&d));
    EXPECT_EQ(d.textBox()->text().toStdString(), FormatLift(0.5f, 1, 3, 2));
    d.textBox()->setText("6.35");
    d.accept();
    EXPECT_NEAR(motorState().MoveTarget, 0.25, 1e-6);
}

}  // namespace

namespace {

// Pictures of the four tabs for a person to look at: set
// BRANTEL_SCREENSHOT_DIR (and run on a real display) to get them.
TEST_F(WindowFixture, ScreenshotsOfEveryTab)
{
    const char* out = std::getenv("BRANTEL_SCREENSHOT_DIR");
    if (!out) GTEST_SKIP() << "BRANTEL_SCREENSHOT_DIR not set";
    frmBenchCal w(app, nullptr);
    w.resize(900, 700);
    w.show();
    for (int tab = 0; tab < w.tabs()->count(); ++tab) {
        w.tabs()->setCurrentIndex(tab);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        const QString file = QString("%1/benchcal-tab%2.png").arg(out).arg(tab);
        EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
    }
    // Every bench frame, one after the other as an operator picks them.
    w.tabs()->setCurrentIndex(1);
    for (int row = 0; row < w.benchList()->count(); ++row) {
        w.benchList()->setCurrentRow(row);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        const QString file = QString("%1/benchcal-bench%2.png").arg(out).arg(row, 2, 10, QChar('0'));
        EXPECT_TRUE(w.grab().save(file)) << file.toStdString();
    }
    w.reject();
    // The depression control tab of FlowCom and of humidity-measuring electronics.
    for (int hw : {5, 7, 8}) {
        sensorCalibration().HardwareVer = hw;
        sensorCalibration().DCVer = hw == 5 ? 2 : 1;
        frmBenchCal v(app, nullptr);
        v.resize(900, 700);
        v.show();
        v.tabs()->setCurrentIndex(2);
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        const QString file = QString("%1/benchcal-control-hw%2.png").arg(out).arg(hw);
        EXPECT_TRUE(v.grab().save(file)) << file.toStdString();
        v.reject();
    }
}

}  // namespace

namespace {

// The box a failed save shows, drawn over the window as a person sees it:
// set BRANTEL_SCREENSHOT_DIR to get the picture.
class BoxOverWindow : public MessageSink {
public:
    BoxOverWindow(QWidget& window, QString file) : window_(window), file_(std::move(file)) {}
    MessageAnswer Show(MessageIcon, MessageButtons, const std::string& title, const std::string& text,
                       MessageAnswer) override
    {
        QMessageBox box(&window_);
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QString::fromStdString(title));
        box.setText(QString::fromStdString(text).replace("\r\n", "\n"));
        box.setStandardButtons(QMessageBox::Ok);
        box.show();
        for (int i = 0; i < 10; ++i) QApplication::processEvents();
        QPixmap shot = window_.grab();
        const QPixmap over = box.grab();
        QPainter painter(&shot);
        const QPoint at((shot.width() - over.width()) / 2, (shot.height() - over.height()) / 2);
        painter.fillRect(QRect(at, over.size()).adjusted(-1, -1, 1, 1), Qt::black);
        painter.drawPixmap(at, over);
        painter.end();
        saved = shot.save(file_);
        return MessageAnswer::Ok;
    }
    bool saved = false;

private:
    QWidget& window_;
    QString file_;
};

TEST_F(WindowFixture, ScreenshotOfAFailedSave)
{
    const char* out = std::getenv("BRANTEL_SCREENSHOT_DIR");
    if (!out) GTEST_SKIP() << "BRANTEL_SCREENSHOT_DIR not set";
    frmBenchCal w(app, nullptr);
    w.resize(900, 700);
    w.show();
    w.tabs()->setCurrentIndex(1);
    w.benchList()->setCurrentRow(1);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    {
        std::ofstream garbage(app.BenchCalDatabasePath, std::ios::binary | std::ios::trunc);
        garbage << "not a calibration database";
    }
    BoxOverWindow sink(w, QString("%1/benchcal-failed-save.png").arg(out));
    ScopedMessages useSink(sink);
    w.accept();
    EXPECT_TRUE(sink.saved);
    EXPECT_TRUE(w.isVisible());
    w.reject();
}

TEST_F(WindowFixture, ScreenshotOfAnUnreadableTable)
{
    const char* out = std::getenv("BRANTEL_SCREENSHOT_DIR");
    if (!out) GTEST_SKIP() << "BRANTEL_SCREENSHOT_DIR not set";
    {
        sqlite::Database d(app.BenchCalDatabasePath);
        d.exec("DROP TABLE BenchCal");
    }
    frmBenchCal w(app, nullptr);
    w.resize(900, 700);
    w.show();
    w.tabs()->setCurrentIndex(1);
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QString("%1/benchcal-unreadable-table.png").arg(out)));
    w.reject();
}

}  // namespace
