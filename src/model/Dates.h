#pragma once
// Dates of stored tests: a day serial and its calendar and text forms. The
// database, the exchange files and the JSON form of a test all go through
// these, so a date reads back as it was written whatever carried it.
#include <string>

namespace brantel {

// A date as a day serial: whole days since 30 December 1899, the fraction of a
// day being the time of day. This is the form the stored tests carry.
using TestDate = double;
TestDate DateFromYMD(int year, int month, int day);
// Splits a serial into its calendar date (the time of day is dropped).
void YMDFromDate(TestDate date, int& year, int& month, int& day);

// "YYYY-MM-DD", with "THH:MM:SS" when the serial carries a time of day.
std::string DateToIsoText(TestDate date);
// Reads "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM[:SS]"; false when malformed.
bool DateFromIsoText(const std::string& text, TestDate& date);

}  // namespace brantel
