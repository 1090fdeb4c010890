#pragma once
// Test kinds: the code of TestCondition::Kind. The codes are stored in the
// test database, the exchange files and the project file, so a value never
// changes; code by name, never by number. The names the user sees are
// TestKindName's (model/Units.h).

namespace brantel {

namespace TestKind {
inline constexpr int ExchangeLift = -1;  // lift test read from an exchange file; treated like ByLiftManual
inline constexpr int Unset = 0;          // a fresh condition, an unknown name (record layout of ByDepression)
inline constexpr int Legacy1 = 1;        // kind of the earlier product that no window makes (layout of ByLiftKeyedIn)
inline constexpr int ByLiftAuto = 2;
inline constexpr int ByDepression = 3;
inline constexpr int PortMap = 4;
inline constexpr int ByLiftManual = 5;
inline constexpr int Carburetor = 6;
inline constexpr int ByLiftKeyedIn = 10;
inline constexpr int Any = -200;         // test search: any kind
inline constexpr int Discarded = -9999;  // a new test thrown away; the kind of no list

// The full test kind of the exchange files and the project file adds these
// to the kind (TestCondition::FullTestKind).
inline constexpr int AveragedOffset = 100;
inline constexpr int TotaledOffset = 200;

// Lift tests: automatic, manual, keyed in and read from an exchange file.
constexpr bool IsByLift(int kind)
{
    return kind == ByLiftAuto || kind == ByLiftManual || kind == ByLiftKeyedIn || kind == ExchangeLift;
}
// Lift tests whose lift the operator sets by hand.
constexpr bool IsManualLift(int kind) { return kind == ByLiftManual || kind == ExchangeLift; }
// Kinds whose readings are records of the reading table: every kind made
// here but the port map, whose readings live in its planes.
constexpr bool HasRecords(int kind) { return IsByLift(kind) || kind == ByDepression || kind == Carburetor; }
}  // namespace TestKind

}  // namespace brantel
