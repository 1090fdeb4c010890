/*
 * Supplies the time of day and the date, either from the system's local time or from a FakeClock
 * that moves only when told. Every reader goes through one process-wide pointer: SetClock swaps it
 * and Clock() reads it. PauseTimer and SecondsSince measure differences in seconds since midnight
 * through SecondsBetween, which treats a backward jump of more than kMidnightJumpSeconds as the
 * midnight wrap.
 */
#include "platform/Clock.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

namespace brantel {

namespace {
// Null stands for the system clock; SetClock stores an unowned pointer here.
ClockSource* current = nullptr;

// Built on first use and kept until the program ends, so the reference that Clock() hands out
// stays valid.
SystemClock& systemClock()
{
    static SystemClock clock;
    return clock;
}

// Splits now into whole seconds, which POSIX localtime_r turns into local broken-down time, and
// the sub-second fraction returned through the argument, so both readers below see one instant.
std::tm localNow(double& fraction)
{
    auto now = std::chrono::system_clock::now();
    auto secs = std::chrono::time_point_cast<std::chrono::seconds>(now);
    fraction = std::chrono::duration<double>(now - secs).count();
    std::time_t t = std::chrono::system_clock::to_time_t(secs);
    std::tm tm{};
    localtime_r(&t, &tm);
    return tm;
}
}  // namespace

std::string LocalDateTime::DateText() const
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", Year, Month, Day);
    return buf;
}

std::string LocalDateTime::TimeText() const
{
    char buf[32];
    // Seconds are floored, so 59.9 prints as 59 and rounding never shows 60.
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", Hour, Minute, int(std::floor(Second)));
    return buf;
}

double SystemClock::SecondsSinceMidnight() const
{
    double fraction = 0;
    std::tm tm = localNow(fraction);
    // Example: 13:05:07 plus 0.25 gives 46800 + 300 + 7 + 0.25 = 47107.25.
    return tm.tm_hour * 3600.0 + tm.tm_min * 60.0 + tm.tm_sec + fraction;
}

LocalDateTime SystemClock::Now() const
{
    double fraction = 0;
    std::tm tm = localNow(fraction);
    // std::tm counts years from 1900 and months from 0, hence the two offsets.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec + fraction};
}

FakeClock::FakeClock(double secondsSinceMidnight, int year, int month, int day)
    : seconds_(0), year_(year), month_(month), day_(day)
{
    Set(secondsSinceMidnight);
}

void FakeClock::Set(double secondsSinceMidnight)
{
    // fmod keeps the sign of its argument, so a negative value is moved up by one day: -10 becomes
    // 86390.
    double s = std::fmod(secondsSinceMidnight, kSecondsPerDay);
    if (s < 0) s += kSecondsPerDay;
    seconds_ = s;
}

void FakeClock::SetDate(int year, int month, int day)
{
    year_ = year;
    month_ = month;
    day_ = day;
}

void FakeClock::Advance(double seconds)
{
    // Zero, negative and NaN lengths are ignored, since the comparison is false for all three.
    if (!(seconds > 0)) return;
    double total = seconds_ + seconds;
    // Example: at 86000, advancing 1000 gives a total of 87000, so days is 1, the time becomes 600
    // and the date moves on one day.
    long days = long(std::floor(total / kSecondsPerDay));
    seconds_ = total - double(days) * kSecondsPerDay;
    if (days > 0) {
        using namespace std::chrono;
        // The std::chrono calendar arithmetic carries over month and year ends, so 31 December
        // plus one day gives 1 January of the next year.
        sys_days d = year_month_day{year{year_}, month{unsigned(month_)}, day{unsigned(day_)}};
        year_month_day next{d + std::chrono::days{days}};
        year_ = int(next.year());
        month_ = int(unsigned(next.month()));
        day_ = int(unsigned(next.day()));
    }
}

LocalDateTime FakeClock::Now() const
{
    int whole = int(std::floor(seconds_));
    const int minutes = whole / 60;
    // Second keeps the fraction: 3725.5 gives hour 1, minute 2, second 5.5.
    return {year_, month_, day_, whole / 3600, minutes % 60, seconds_ - minutes * 60.0};
}

ClockSource& Clock() { return current ? *current : static_cast<ClockSource&>(systemClock()); }

ClockSource* SetClock(ClockSource* clock)
{
    ClockSource* previous = current;
    current = clock;
    return previous;
}

double SecondsBetween(double start, double now)
{
    // Example: start 86390 and now 5 give 86405 - 86390 = 15; start 1000 and now 950 is only 50
    // back, so -50 is returned.
    if (now < start - kMidnightJumpSeconds) now += kSecondsPerDay;
    return now - start;
}

double SecondsSince(double start) { return SecondsBetween(start, Clock().SecondsSinceMidnight()); }

PauseTimer::PauseTimer(double seconds, const ClockSource* clock) : seconds_(seconds), start_(0), clock_(clock)
{
    Restart();
}

// A timer without its own clock reads whatever clock is installed at each call, so a ScopedClock
// installed after the timer starts still drives it.
const ClockSource& PauseTimer::clock() const { return clock_ ? *clock_ : Clock(); }

void PauseTimer::Restart() { start_ = clock().SecondsSinceMidnight(); }

void PauseTimer::Restart(double seconds)
{
    seconds_ = seconds;
    Restart();
}

double PauseTimer::Elapsed() const { return SecondsBetween(start_, clock().SecondsSinceMidnight()); }

bool PauseTimer::Done() const { return Elapsed() >= seconds_; }

double PauseTimer::Remaining() const
{
    double r = seconds_ - Elapsed();
    // Clamped at zero once the pause has run out.
    return r > 0 ? r : 0;
}

}  // namespace brantel
