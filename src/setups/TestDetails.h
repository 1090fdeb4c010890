#pragma once
// The logic of "Edit Test Details": one test's own condition, the day's
// conditions (weather, customer, operator, date, time, notes, colour) and the
// bench it was run on with that bench's calibration. The form
// (setups/ui/TestSetupPick in its details mode) shows the condition's setup
// and head values as the catalogue editor does and writes them back into
// Test().Condition before OK; everything else goes through this class.
//
//   TestDetailsLogic d(test, testNo, App());
//   d.Open();
//   d.LeaveCustomerText("Jones Racing");   // a new customer is stored at once
//   d.OK();                                // recomputed, and stored when loaded
//
// Cancel puts the condition back as it was on opening; the rest of the test
// is only written on OK. Customers and operators added stay in the database.
#include <array>
#include <string>
#include <vector>

#include "bench/BenchCal.h"
#include "bench/BenchCalEditor.h"
#include "model/FlowTest.h"

namespace brantel {

struct AppState;

class TestDetailsLogic {
public:
    // testNo: the test's row in its loaded list (> 0), or 0 for a test still
    // in its entry window.
    TestDetailsLogic(FlowTest& test, int testNo, AppState& app);

    // The clone for Cancel, the kind list, the customer and operator lists,
    // the weather texts and the calibration table filled; the test's bench
    // selected (brand 2 when its bench has no place in the list).
    void Open();

    FlowTest& Test() { return test_; }
    int TestNo() const { return testNo_; }

    // The kinds the test may take: its own, or both lift kinds for a lift test.
    std::vector<int> KindList() const;

    // ---- customer and operator -----------------------------------------------------
    struct Customer {
        long ID = -2;  // -2: the empty entry
        std::string Name;
    };
    std::vector<Customer> Customers;     // entry 0 is the empty entry
    std::vector<std::string> Operators;  // entry 0 is the empty entry
    int CustomerIndex = 0;
    int OperatorIndex = 0;
    void FillCustomerAndOperatorLists();
    // The field was left: the text is trimmed and cut (30 / 25 characters);
    // a listed name is selected, another is added to the database at once,
    // listed and selected. Returns the selected index.
    int LeaveCustomerText(const std::string& text);
    int LeaveOperatorText(const std::string& text);

    // ---- weather --------------------------------------------------------------------
    enum class Weather { Humidity, Barometer, DryBulb, WetBulb };
    // The field's text in display units.
    std::string WeatherText(Weather field) const;
    // The field was left: the value converted, stored, humidity recomputed.
    void LeaveWeatherField(Weather field, const std::string& text);
    void SetHumidityMethod(bool relativeHumidity);

    // Taken on OK.
    std::string TimeText;
    double Date = 0;
    std::string NotesText;
    std::int32_t PlotColor = 0;

    // ---- bench ----------------------------------------------------------------------
    static constexpr int kBrandCount = 28;
    // The bench code at each position of the bench list, and its caption.
    static const std::array<int, kBrandCount>& BrandCodes();
    static std::string BrandCaption(int position);
    // The list position of a bench code (-1: none).
    static int PositionOfBrand(int code);
    int BrandPosition() const { return position_; }
    const BenchFrameDef& Frame() const { return frame_; }
    // The shown boxes of the frame (one text per box).
    std::vector<std::string> Boxes;
    // The "Model" list of a frame that has one (BrantelModelList()).
    int ModelIndex = 0;
    // The boxes shown are first read into their brand's column.
    void ChooseBrand(int position);
    // The calibration table column of a list position (24 values).
    const BenchCalRow& Calibration(int position) const { return table_[position]; }

    // ---- closing --------------------------------------------------------------------
    // Applies everything but the form's setup and head values (which the
    // window has written into the condition), recomputes a loaded test and
    // stores it unless it is being edited in an entry window. False when the
    // save failed (the user has been told).
    bool OK();
    void Cancel();

private:
    void fillBoxes();
    void storeBoxes();

    FlowTest& test_;
    int testNo_;
    AppState& app_;
    TestCondition clone_;
    std::array<BenchCalRow, kBrandCount> table_{};
    int position_ = 0;
    BenchFrameDef frame_;
    std::vector<std::string> shownBoxes_;
};

}  // namespace brantel
