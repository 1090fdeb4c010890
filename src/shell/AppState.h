#pragma once
// The application state: one instance for the whole process, created before
// the main window, read and written by every area (paths, unit system, the
// active test setup, the loaded-test lists and their reference tests, the
// curve lists). A plain struct on purpose: areas add what they own as
// members.
//
// The loaded-test lists and their entry lists are 1-based (position n of the
// entries belongs to test n) and checked: a position outside 1..Count()
// throws brantel::Error 9 "Subscript out of range".
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Curves.h"
#include "model/Error.h"
#include "model/FlowTest.h"
#include "model/TestCondition.h"
#include "shell/Settings.h"

namespace brantel {

inline constexpr long kSubscriptOutOfRange = 9;

// A 1-based list.
template <class T>
class OneBasedList {
public:
    int Count() const { return int(items_.size()); }
    bool Empty() const { return items_.empty(); }
    bool Valid(int n) const { return n >= 1 && n <= Count(); }

    T& Item(int n)
    {
        check(n);
        return items_[size_t(n - 1)];
    }
    const T& Item(int n) const
    {
        check(n);
        return items_[size_t(n - 1)];
    }

    // Appends and returns the new position.
    int Add(T item)
    {
        items_.push_back(std::move(item));
        return Count();
    }
    // Inserts so the item gets position n (1..Count()+1).
    void Insert(int n, T item)
    {
        if (n < 1 || n > Count() + 1) throw Error(kSubscriptOutOfRange, "Subscript out of range");
        items_.insert(items_.begin() + (n - 1), std::move(item));
    }
    void Remove(int n)
    {
        check(n);
        items_.erase(items_.begin() + (n - 1));
    }
    void Clear() { items_.clear(); }

    auto begin() { return items_.begin(); }
    auto end() { return items_.end(); }
    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }
    std::vector<T>& Items() { return items_; }
    const std::vector<T>& Items() const { return items_; }

private:
    void check(int n) const
    {
        if (!Valid(n)) throw Error(kSubscriptOutOfRange, "Subscript out of range");
    }
    std::vector<T> items_;
};

// List state of one loaded test (the same layout as a curve-list entry; the
// code and colour are not used by test entries).
struct LoadedTestEntry {
    bool Tag = false;  // checked: shown on graphs, included in reports
    std::int32_t Code = 0;
    std::string ListName;                    // file name without folder and extension
    std::int32_t GraphField[3] = {0, 0, 0};  // bookkeeping of the graph windows
    std::uint32_t Color = 0;
};

using TestPtr = std::shared_ptr<FlowTest>;
using LoadedTestList = OneBasedList<TestPtr>;
using TestEntryList = OneBasedList<LoadedTestEntry>;

// Weather of the bench used for live readings.
struct WeatherRecord {
    float Barometer = 0;  // inches of mercury
    float WetBulb = 0;    // °F
    float DryBulb = 0;    // °F
    float Humidity = 0;   // relative humidity, percent
    float HRatio = 0;     // kg water per kg dry air
};

// Main window placement in twips (1/1440 inch).
struct WindowPlacement {
    double Left = 300;
    double Top = 300;
    double Width = 7000;
    double Height = 5000;
    bool operator==(const WindowPlacement&) const = default;
};

struct AppState {
    // --- Paths (folders end with "/") ---------------------------------------
    std::string AppDir;        // folder of the program (read-only)
    std::string DataRoot;      // root of the data folders
    std::string ConfigDir;     // registry.ini and Corvex.cal
    std::string HelpFilePath;  // AppDir + "Brantel.chm"
    std::string ProjectFilePath;
    std::string TestDatabasePath;
    std::string BenchCalDatabasePath;
    std::string SensorCalFilePath;

    // --- Units ----------------------------------------------------------------
    std::int32_t UnitSystem = 0;  // 0 English, 1 Half Metric, 2 Full Metric CMM, 3 Full Metric l/s
    bool CarbDeprInMercury = true;

    // --- Active setup and current selections ---------------------------------
    TestCondition CurrentCondition;
    std::int32_t CurrentSetupID = -1;
    std::int32_t CurrentCustomerID = -1;
    std::string CurrentOperator;
    std::string NextTestName = "TEST NO 000000";
    WeatherRecord BenchWeather;

    // --- Loaded tests -----------------------------------------------------------
    LoadedTestList LoadedHeadTests;  // every kind but port map and carburetor
    LoadedTestList LoadedMapTests;   // kind 4
    LoadedTestList LoadedCarbTests;  // kind 6
    TestEntryList HeadTestEntries;
    TestEntryList MapTestEntries;
    TestEntryList CarbTestEntries;
    std::int16_t HeadRefIndex = 1;
    std::int16_t CarbRefIndex = 1;
    TestPtr HeadReference;  // bound by SelectCurrentReferences
    TestPtr CarbReference;
    std::int16_t HeadCurrentRow = 1;
    std::int16_t CarbCurrentRow = 1;
    std::int16_t MapCurrentRow = 1;

    // --- Curve lists (element i is list position i + 1) -------------------------
    std::vector<CurveListEntry> HeadCurves;  // 38 entries once built
    std::vector<CurveListEntry> CarbCurves;  // 28 entries once built

    // --- Life of the process ------------------------------------------------------
    bool StartupAborted = false;
    bool SkipProjectWrite = false;
    std::int32_t OsMajorVersion = 0;
    std::int32_t OsMinorVersion = 0;
    std::string SiteName;           // at most 32 characters; empty: no site behaviour
    WindowPlacement MainPlacement;  // read at start-up, applied by the main window

    // --- Project settings (keys, defaults and file form in shell/Settings.h) ----
    Settings Prj;

    // The differences of the curve catalogue are taken against these.
    CurveReferences References() const { return {HeadReference.get(), CarbReference.get()}; }
};

// Re-binds the reference tests: an empty list has none; otherwise an index
// outside 1..Count() becomes 1 and the reference is that test. Port-map tests
// have no reference.
void SelectCurrentReferences(AppState& state);

// The bench weather's zero defaults (29.92 inHg, dry 70 °F, wet 60 °F), the
// wet bulb kept at or below the dry bulb, then humidity ratio and relative
// humidity from the bulbs and the barometer.
void ApplyBenchWeatherDefaults(WeatherRecord& weather);

// The process's one application state (the desktop program and the CLI use
// it; tests make their own).
AppState& App();

}  // namespace brantel
