#pragma once
// The test field catalogue: test attributes by code 1..60, each with a
// column title and a value text. Reports (the table of tests), the graph
// legends and the graph test lists all take their test columns from here.
//
// A field's text is its value right-aligned in a field as wide as its title;
// a longer value keeps its left part. Codes outside 1..60 have an empty
// title and value.
#include <functional>
#include <string>

#include "model/FlowTest.h"
#include "model/Units.h"

namespace brantel {

inline constexpr int kTestFieldFirst = 1;
inline constexpr int kTestFieldLast = 60;
inline constexpr int kTestFieldFirstCustom = 32;  // custom data A..Z: 32..57

// The customer's name of a customer number (the test database's, trimmed or
// not); empty function: no names.
using CustomerNameFn = std::function<std::string(long customerId)>;

// The column title. Custom data fields take the custom data names
// (database/KDDatabase.h); flow fields name the flow unit of the system.
std::string TestFieldTitle(int code, int unitSystem);

// The value as text before alignment (formatted numbers keep their padding).
std::string TestFieldRawValue(int code, const FlowTest& test, const UnitSettings& u,
                              const CustomerNameFn& customerName = {});

// The value right-aligned in the title's width (left part kept when longer).
std::string TestFieldValue(int code, const FlowTest& test, const UnitSettings& u,
                           const CustomerNameFn& customerName = {});

// The test date as reports show it: "MM/DD/YYYY", empty for no date.
std::string ReportDateText(TestDate date);

// Text fitted to a width: right-aligned, or cut to its left part.
std::string RightAlign(const std::string& text, int width);
// Blanks and tabs removed at both ends.
std::string Trim(const std::string& text);

}  // namespace brantel
