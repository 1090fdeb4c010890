#pragma once
// The JSON form of a test (docs/test-json.md): a user-facing export format and
// the input and output of "brantel-cli compute". Member names are the
// program's own (Condition, Lifts, ReadingTable, ...); values are in the
// internal units. Members left out of a file take a new test's values;
// unknown members, wrong types and out-of-range values are refused with a
// message naming the member (for example "Condition.Planes[2].PlaneKind:
// expected a whole number from -2147483648 to 2147483647").
#include <string>

#include "model/Dates.h"
#include "model/Error.h"
#include "model/FlowTest.h"
#include "platform/Json.h"

namespace brantel {

constexpr long kTestJsonErrorNumber = 32001;

// A malformed JSON test. Description names the member at fault.
struct TestJsonError : Error {
    explicit TestJsonError(std::string description) : Error(kTestJsonErrorNumber, std::move(description)) {}
};

json::Value TestToJson(const FlowTest& test);
// Throws TestJsonError. A carburetor test's records are put in venturi and
// depression order and its venturi groups rebuilt, as loading a test does;
// the record length is derived from the kind.
FlowTest TestFromJson(const json::Value& value);

// Text forms; the reader also reports JSON syntax errors as TestJsonError.
std::string TestToJsonText(const FlowTest& test, int indent = 2);
FlowTest TestFromJsonText(const std::string& text);

// A single-precision value as the shortest decimal that reads back to it
// (0.1, not 0.10000000149011612).
json::Value JsonSingle(float v);

}  // namespace brantel
