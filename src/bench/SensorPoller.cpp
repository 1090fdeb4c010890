/*
 * Runs the request and reply cycle of one sensor-link client from a timer. Start claims the link's
 * OnCommEvent and sends the first request, and each decoded reply sends the next. Tick sends again
 * after kRetrySeconds without a reply, and closes the port after kSilentLimit misses so that the
 * next request opens it again. For product-text electronics, Tick polls for whatever has arrived
 * instead. The counters feed StatusText.
 */
#include "bench/SensorPoller.h"

#include "platform/Clock.h"

namespace brantel {

namespace {

// True when the current frame format is the product text kind, whose electronics send readings
// without being asked.
bool streaming(const SensorLink& link)
{
    const FrameFormat* fmt = link.CurrentFormat();
    return fmt && fmt->kind == FrameKind::ProductText;
}

}  // namespace

SensorPoller::SensorPoller(SensorLink& link, int client) : link_(link), client_(client) {}

SensorPoller::~SensorPoller() { Stop(); }

void SensorPoller::Start()
{
    running_ = true;
    link_.OnCommEvent = [this](int client) {
        if (client == client_) commEvent();
    };
    link_.OpenSensorComPort(client_, true);
    request();
}

void SensorPoller::Stop()
{
    if (!running_) return;
    running_ = false;
    link_.OnCommEvent = nullptr;
    link_.CloseSensorComPort(client_);
}

void SensorPoller::request()
{
    link_.SendXmitRequest(0, client_);
    lastRequest_ = Clock().SecondsSinceMidnight();
}

void SensorPoller::commEvent()
{
    link_.ReadSensors(reading_);
    // Status 0 means the frame failed its check: no request is sent here, so Tick's retry picks up
    // the cycle.
    if (reading_.Status == 0) return;
    silent_ = 0;
    ++readings_;
    if (OnReading) OnReading(reading_);
    if (running_ && !streaming(link_)) request();
}

void SensorPoller::Tick()
{
    if (!running_) return;
    link_.Tick();
    if (streaming(link_)) {
        // The product text electronics talk on their own: the request is only
        // the handshake when it is due, the reading is whatever has arrived.
        link_.SendXmitRequest(0, client_);
        link_.ReadSensors(reading_);
        if (reading_.Status != 0) {
            silent_ = 0;
            ++readings_;
            if (OnReading) OnReading(reading_);
        }
        return;
    }
    if (SecondsBetween(lastRequest_, Clock().SecondsSinceMidnight()) < kRetrySeconds) return;
    if (++silent_ >= kSilentLimit) {
        silent_ = 0;
        ++reopens_;
        link_.CloseSensorComPort(client_);
    }
    request();
}

std::string SensorPoller::StatusText() const
{
    if (!link_.ComPort().isOpen()) return link_.LastError().empty() ? "port closed" : link_.LastError();
    if (silent_ > 0) return "no answer";
    return readings_ > 0 ? "reading" : "waiting";
}

}  // namespace brantel
