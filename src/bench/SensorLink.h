#pragma once
// The serial link to the bench electronics: the four ports of the main
// window, who owns them, the requests of each electronics version, and
// ReadSensors, which turns the waiting reply into a SensorReading.
//
// Everything is driven from outside: port events (OnReceive of the sensor
// port), the clients' timers calling SendXmitRequest and ReadSensors, and
// Tick for the product electronics' handshake. Nothing here waits.
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorReading.h"
#include "platform/SerialPort.h"

namespace brantel {

// Port users.
inline constexpr int kClientMeasure = 1;
inline constexpr int kClientBenchCal = 2;
inline constexpr int kClientProbe = 3;

// SwirlTumble argument of OpenSensorComPort and SendXmitRequest.
inline constexpr int kOpenSwirl = 1;
inline constexpr int kOpenTumble = 2;

// Client states.
inline constexpr int kClientClosed = 0;
inline constexpr int kClientReceiving = 1;
inline constexpr int kClientWaiting = 2;

// Bench weather and bench code needed by the conversions.
struct LinkEnvironment {
    int BenchCode = 0;              // current bench code (the bench kind is its value modulo 1000)
    int BenchModel = 0;             // version 8: the bench's range calibration 1
    float Barometer = 29.92f;       // inches of mercury
    float HRatio = 0;               // humidity ratio
    std::string SiteName;           // "Dunmore Racing" waits longer before a version 2 request
    double SiteRequestDelay = 0.4;  // seconds, that site's adjustable delay
};

// The conversions ReadSensors applies to a frame that carries raw counts.
// Temperature1 of the record (the previous reading's) sets the air density of
// the air speed.
void ConvertSensorCounts(SensorReading& r, SensorCalibration& cal, const LinkEnvironment& env);

// Port index (0-based, COM number minus 1) a swirl code names, or -1.
int SwirlCodePortIndex(int swirlCode);

// "Unable to open ..." texts of the four devices.
std::string UnableToOpenText(const std::string& device, SerialError e);

class SensorLink {
public:
    // The four lines are owned by the caller (the main window, a tool or a
    // test) and must outlive the link.
    struct Lines {
        SerialLine* ComPort = nullptr;
        SerialLine* DCPort = nullptr;
        SerialLine* SwirlPort = nullptr;
        SerialLine* TumblePort = nullptr;
    };
    explicit SensorLink(Lines lines, SensorCalibration& cal = sensorCalibration());
    ~SensorLink();
    SensorLink(const SensorLink&) = delete;
    SensorLink& operator=(const SensorLink&) = delete;

    LinkEnvironment& Environment() { return env_; }

    // Opens what the client needs. quiet suppresses the error boxes. Returns
    // whether the sensor port is open afterwards.
    bool OpenSensorComPort(int client, bool quiet, int swirlTumble = 0);
    void CloseSensorComPort(int client);
    // Asks for the next reading, opening the ports quietly first when needed.
    void SendXmitRequest(int swirlTumble, int client);
    // Decodes the waiting reply into r.
    void ReadSensors(SensorReading& r);
    void ReadSwirl(SensorReading& r);
    void ReadTumble(SensorReading& r);
    // Call on every timer tick. Runs the product electronics' handshake on
    // the clock, and settles the line once it has been quiet: a torn frame
    // is dropped, the reader knows where the next frame starts again, and a
    // frame that was waiting for what follows it is handed to the client as
    // a receive event.
    void Tick();

    // A line quiet this long has nothing in flight: no frame pauses longer
    // between two of its bytes.
    static constexpr double kQuietSeconds = 0.2;

    // Where the link learns the bench model from (the desktop program: the
    // bench in use). Asked when the port opens and before every request and
    // read, so a bench chosen in the hardware setup reaches an open link at
    // once. Without it (the command line, tests) Environment().BenchModel
    // stays as set.
    std::function<int()> BenchModelSource;

    int SensorPortOwner() const;
    int ClientState(int client) const { return client >= 1 && client <= 3 ? state_[client] : 0; }
    int RoutineToCall() const { return routine_; }
    void SetOnCommCall(int client) { routine_ = client; }

    // Sensor and DC port receive events, routed to the client in RoutineToCall
    // (1 measuring window, 2 bench calibration window).
    std::function<void(int client)> OnCommEvent;
    std::function<void(int client)> OnDCCommEvent;

    // The last "Unable to open" text or other failure (also when quiet).
    const std::string& LastError() const { return lastError_; }
    // The frame of the latest FlowCom or Zizozivaz reading (for the
    // calibration transfer), if any.
    const std::optional<FlowComFrame>& LatestFlowComFrame() const { return latestFlowCom_; }
    // Calibration transfer with the FlowCom and Zizozivaz electronics, from
    // and to the zeros and spans of the latest frame. Both return false when
    // no frame of those electronics has been read yet (nothing is changed or
    // sent). Sending writes the registers on the sensor port: FlowCom one
    // string per register, Zizozivaz two messages per register.
    bool ReadCalibrationFromElectronics(SensorCalibration& cal) const;
    bool SendCalibrationToElectronics(const SensorCalibration& cal);
    // Frames received but not valid, skipped bytes (for a status line).
    size_t SkippedBytes() const;
    bool HandshakePending() const { return handshake_ == Handshake::Waiting; }

    SerialLine& ComPort() { return *lines_.ComPort; }
    SerialLine& DCPort() { return *lines_.DCPort; }

    // The row of the current hardware settings (nullptr: no electronics).
    const FrameFormat* CurrentFormat() const;

private:
    enum class Handshake { Due, Waiting, Done };

    void comEvent();
    void dcEvent();
    bool openLine(SerialLine& line, int portIndex, const char* device, bool quiet, int threshold);
    void closeAll();
    void startHandshake();
    void finishHandshake();
    FrameSettings settings() const;
    void decodeWaiting(SensorReading& r);
    void resetReaders(bool lineIdle);
    const FrameFormat* refreshFormat();
    void tickHandshake();
    void noteArrivals();
    bool lineQuiet();
    Bytes readInput();
    void discardInput();
    void settleQuietLine(bool raiseEvent);

    Lines lines_;
    SensorCalibration& cal_;
    LinkEnvironment env_;
    std::array<int, 4> state_{};  // index 1..3
    int routine_ = 0;
    int swirlIndex_ = -1;  // port index the swirl line is open on
    int tumbleIndex_ = -1;
    std::string lastError_;
    const FrameFormat* readerFormat_ = nullptr;
    std::unique_ptr<FrameStreamReader> reader_;
    ProductTextReader textReader_;
    Handshake handshake_ = Handshake::Due;
    double handshakeAt_ = 0;
    SwirlMeterReader swirlReader_;
    TumbleMeterReader tumbleReader_;
    std::optional<FlowComFrame> latestFlowCom_;
    double lastArrival_ = 0;  // when bytes were last seen arriving on ComPort
    size_t waitingSeen_ = 0;  // bytes waiting on ComPort when last looked
};

// The program's one link over the main window's four ports (ComPort,
// DCPort, SwirlPort, TumblePort) and the process-wide sensor calibration.
// Made on first use, which must come after the Qt application object exists;
// it lives until the process ends.
SensorLink& TheSensorLink();

}  // namespace brantel
