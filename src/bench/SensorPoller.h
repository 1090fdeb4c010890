#pragma once
// Live readings from the sensor link, driven by a timer tick: the request /
// reply cycle with a watchdog for a silent or vanished port. Used where
// readings are only shown (the command line's live readings, the headless
// demo); the measuring window runs its own cycle with the same link calls.
#include <functional>
#include <string>

#include "bench/SensorLink.h"

namespace brantel {

class SensorPoller {
public:
    // Seconds without a reply after which a request is sent again.
    static constexpr double kRetrySeconds = 0.5;
    // Unanswered requests after which the port is closed; the next request
    // opens it again (the device may have gone and come back).
    static constexpr int kSilentLimit = 3;

    explicit SensorPoller(SensorLink& link, int client = kClientMeasure);
    ~SensorPoller();
    SensorPoller(const SensorPoller&) = delete;
    SensorPoller& operator=(const SensorPoller&) = delete;

    // Opens the port quietly and asks for the first reading.
    void Start();
    // Call from a timer, every 50 ms or so.
    void Tick();
    // Releases the port.
    void Stop();

    const SensorReading& Reading() const { return reading_; }
    long Readings() const { return readings_; }
    long Reopens() const { return reopens_; }
    // "reading", "waiting", "no answer", or the port failure.
    std::string StatusText() const;

    // Each reading with a non-zero Status.
    std::function<void(const SensorReading&)> OnReading;

private:
    void request();
    void commEvent();

    SensorLink& link_;
    int client_;
    bool running_ = false;
    SensorReading reading_;
    long readings_ = 0;
    long reopens_ = 0;
    int silent_ = 0;
    double lastRequest_ = 0;
};

}  // namespace brantel
