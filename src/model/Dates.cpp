/*
 * Converts between calendar dates, day serials counted from 30 December 1899, and ISO-style text.
 * DateFromYMD and YMDFromDate share one March-based calendar arithmetic and the kEpochOffset
 * constant, so a date turned into a serial and back returns the same day. DateToIsoText and
 * DateFromIsoText build on those two and carry the time of day as the serial's fraction.
 */
#include "model/Dates.h"

#include <cmath>
#include <cstdio>

namespace brantel {

// Days-from-civil (proleptic Gregorian), shifted to the 30 December 1899 epoch.
static long daysFromCivil(long y, unsigned m, unsigned d)
{
    // The year is taken to start in March so that February's leap day falls last; January and
    // February count in the previous year.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Day of the March-based year: 153/5 gives the alternating 31/30 month lengths, so 1 March is
    // 0 and 1 May is 61.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

static constexpr long kEpochOffset = -25569;  // daysFromCivil(1899, 12, 30)

TestDate DateFromYMD(int year, int month, int day)
{
    // Subtracting the offset makes 30 December 1899 serial 0 and 31 December 1899 serial 1.
    return static_cast<double>(daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) -
                               kEpochOffset);
}

void YMDFromDate(TestDate date, int& year, int& month, int& day)
{
    // Non-finite or very large serials read as 0 (30 December 1899), keeping the arithmetic below
    // in range.
    if (!std::isfinite(date) || std::fabs(date) > 3.0e6) date = 0;
    // Flooring puts a negative serial with a time part on the earlier day: -0.5 gives 29 December
    // 1899.
    long z = static_cast<long>(std::floor(date)) + kEpochOffset + 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    year = static_cast<int>(y + (m <= 2));
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

std::string DateToIsoText(TestDate date)
{
    int y = 0, m = 0, d = 0;
    YMDFromDate(date, y, m, d);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    std::string out = buf;
    if (std::isfinite(date)) {
        const double frac = date - std::floor(date);
        long seconds = std::lround(frac * 86400.0);
        // A time that rounds to 0 or to a whole day prints the date alone.
        if (seconds > 0 && seconds < 86400) {
            std::snprintf(buf, sizeof buf, "T%02ld:%02ld:%02ld", seconds / 3600, seconds / 60 % 60, seconds % 60);
            out += buf;
        }
    }
    return out;
}

bool DateFromIsoText(const std::string& text, TestDate& date)
{
    int y = 0, m = 0, d = 0, hh = 0, mm = 0, ss = 0;
    char tail = 0;
    int n = 0;
    const size_t len = text.size();
    if (len == 10) {
        // %n must equal the length, so no trailing text passes.
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &y, &m, &d, &n) != 3 || n != 10) return false;
    } else if (len == 16) {
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d%n", &y, &m, &d, &tail, &hh, &mm, &n) != 6 || n != 16 ||
            (tail != 'T' && tail != ' '))
            return false;
    } else if (len == 19) {
        if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &m, &d, &tail, &hh, &mm, &ss, &n) != 7 ||
            n != 19 || (tail != 'T' && tail != ' '))
            return false;
    } else {
        return false;
    }
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || hh > 23 || mm > 59 || ss > 59 || hh < 0 || mm < 0 || ss < 0)
        return false;
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    // Gregorian leap rule: 1900-02-29 is rejected, 2000-02-29 accepted.
    if (d > days[m - 1] + (m == 2 && leap ? 1 : 0)) return false;
    // The time becomes the day fraction: 12:00:00 adds 0.5.
    date = DateFromYMD(y, m, d) + (hh * 3600 + mm * 60 + ss) / 86400.0;
    return true;
}

}  // namespace brantel
