#pragma once
// The program's one clock. Time differences are taken on the local time of
// day in seconds since midnight, as the bench electronics' pauses and
// watchdogs expect; a difference that jumps back by more than 100 seconds has
// crossed midnight and gets 86400 seconds added.
//
// Every piece of logic reads time through Clock() so that tests and headless
// runs drive it with a FakeClock. Nothing waits by spinning: a pause is a
// PauseTimer that a timer tick (or a test) asks whether it has run out.
#include <string>

namespace brantel {

inline constexpr double kSecondsPerDay = 86400.0;
// A jump back of more than this is taken as the midnight wrap.
inline constexpr double kMidnightJumpSeconds = 100.0;

struct LocalDateTime {
    int Year = 2000;
    int Month = 1;  // 1-12
    int Day = 1;    // 1-31
    int Hour = 0;
    int Minute = 0;
    double Second = 0;  // with its fraction

    // "YYYY-MM-DD" and "HH:MM:SS".
    std::string DateText() const;
    std::string TimeText() const;
};

class ClockSource {
public:
    virtual ~ClockSource() = default;
    // Local time of day, 0 <= t < 86400, with a fraction of a second.
    virtual double SecondsSinceMidnight() const = 0;
    // Local date and time (the time part agrees with SecondsSinceMidnight).
    virtual LocalDateTime Now() const = 0;
};

class SystemClock : public ClockSource {
public:
    double SecondsSinceMidnight() const override;
    LocalDateTime Now() const override;
};

// A clock that moves only when told. Advancing past midnight wraps the time
// of day to 0 and moves the date on.
class FakeClock : public ClockSource {
public:
    explicit FakeClock(double secondsSinceMidnight = 12 * 3600.0, int year = 2026, int month = 1, int day = 1);
    double SecondsSinceMidnight() const override { return seconds_; }
    LocalDateTime Now() const override;

    void Set(double secondsSinceMidnight);  // same day; taken modulo a day
    void SetDate(int year, int month, int day);
    void Advance(double seconds);  // seconds >= 0

private:
    double seconds_;
    int year_, month_, day_;
};

// The process-wide clock. Starts as the system clock.
ClockSource& Clock();
// Installs a clock (not owned; nullptr goes back to the system clock).
// Returns the previous one (nullptr when it was the system clock).
ClockSource* SetClock(ClockSource* clock);

class ScopedClock {
public:
    explicit ScopedClock(ClockSource& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    ClockSource* previous_;
};

// Seconds from start to now, both seconds since midnight, with the midnight
// wrap: when now lies more than 100 seconds before start, 86400 is added to it.
double SecondsBetween(double start, double now);
// Seconds since start on the process clock.
double SecondsSince(double start);

// A pause of a given length that does not block: started on creation (or by
// Restart), Done() once the length has passed on its clock. Timers poll it.
class PauseTimer {
public:
    explicit PauseTimer(double seconds = 0, const ClockSource* clock = nullptr);
    void Restart();
    void Restart(double seconds);
    bool Done() const;
    double Elapsed() const;
    double Remaining() const;  // >= 0
    double Length() const { return seconds_; }

private:
    const ClockSource& clock() const;
    double seconds_;
    double start_;
    const ClockSource* clock_;  // nullptr: the process clock at each call
};

}  // namespace brantel
