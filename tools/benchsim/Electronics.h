#pragma once
// The simulated bench electronics: what each hardware version answers to the
// bytes it receives on each of its four ports, driven by an explicit clock.
// Bytes go in through receive(); messages come out through takeDue().
#include <array>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "BenchModel.h"
#include "Config.h"
#include "Frames.h"

namespace brantel::benchsim {

enum class Port { Sensor = 0, Motor = 1, Swirl = 2, Tumble = 3 };
constexpr int kPortCount = 4;
const char* portName(Port p);

// Timestamped record of every decoded command, for tests to assert on.
class CommandLog {
public:
    struct Entry {
        double time;
        Port port;
        std::string command;
        std::string detail;
    };
    void add(double time, Port port, const std::string& command, const std::string& detail = {});
    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry> find(const std::string& command) const;
    static std::string format(const Entry& e);
    // Called with each formatted line as it is added.
    std::function<void(const std::string&)> sink;

private:
    std::vector<Entry> entries_;
};

class Electronics {
public:
    Electronics(const SimConfig& config, CommandLog& log);

    void receive(Port port, const uint8_t* data, size_t n, double now);
    void receive(Port port, const std::string& s, double now)
    {
        receive(port, reinterpret_cast<const uint8_t*>(s.data()), s.size(), now);
    }
    // Moves the bench to `now` and queues the streamed messages that fall due.
    void advanceTo(double now);
    // Messages due at `now` on one port, oldest first.
    std::vector<Bytes> takeDue(Port port, double now);
    // Everything queued on a port, due or not (tests).
    std::vector<Bytes> takeAll(Port port);

    // The bench's record button.
    void pressTake(double now);
    void setRange(int range, double now);
    void setExhaust(bool exhaust, double now);

    BenchModel& model() { return model_; }
    const SimConfig& config() const { return config_; }
    bool sixDigitIndicator() const { return sixDigit_; }
    bool tumbleSelected() const { return tumbleSelected_; }
    uint8_t textMask() const { return mask_; }
    int flowComRegister(int r) const;

    // The frame the sensor electronics would send now (no queueing).
    Bytes sensorFrame(const BenchSample& s);
    FrameFields countFields(const BenchSample& s);
    FlowComFields flowComFields(const BenchSample& s);

private:
    struct Dedup {
        int last = -1;
        double time = -10;
    };
    void queue(Port port, Bytes msg, double delay);
    void answerRequest(double now);
    bool isRepeat(Dedup& d, uint8_t b, double now);

    void sensorByte(uint8_t b, double now);
    void liftCommand(uint8_t b, double now);
    void motorControllerByte(uint8_t b, double now, Port port);
    void motorControllerCommand(uint8_t cmd, const std::vector<uint8_t>& args, double now, Port port);
    void driveByte(uint8_t b, double now);
    void driveFrame(const std::string& body, double now);
    void flowComByte(uint8_t b, double now);
    void flowComMessage(const std::vector<uint8_t>& m, double now);
    void zizozivazChar(uint8_t c, double now);
    void zizozivazCommand(char cmd, const std::vector<uint8_t>& args, double now);
    void writeRegister(int r, int value, double now);
    void changeRange(int n, double now);
    void takeAcknowledged(double now, const char* how);

    SimConfig config_;
    CommandLog& log_;
    BenchModel model_;
    std::array<std::deque<std::pair<double, Bytes>>, kPortCount> out_;

    // sensor port parsing
    Dedup liftDedup_;
    Dedup ackDedup_;
    int requestCount_ = 0;
    double requestTime_ = -10;
    int pairPending_ = -1;  // Zizozivaz: first byte of a doubled pair
    int zzRequest_ = 0;
    char zzCmd_ = 0;
    size_t zzArgsWanted_ = 0;
    bool zzRaw_ = false;
    std::vector<uint8_t> zzArgs_;
    std::vector<uint8_t> fcMsg_;
    bool fcDoubled_ = false;
    int fcPending_ = -1;
    // motor controller
    int mcCmd_ = -1;
    size_t mcWanted_ = 0;
    bool mcDoubled_ = false;
    int mcPending_ = -1;
    std::vector<uint8_t> mcArgs_;
    Dedup mcDedup_;
    std::array<int, 3> gains_{82, 45, 42};  // P, D, Y as last loaded
    // drive
    std::string driveBuf_;
    bool driveOpen_ = false;
    bool drivePowerMode_ = false;

    // electronics state
    bool sixDigit_ = true;
    bool tumbleSelected_ = false;
    bool released_ = false;
    double takeUntil_ = -1;
    bool takeLatched_ = false;  // FlowCom / product / Kavix: held until acknowledged
    double nextTake_ = 0;
    std::map<int, int> registers_;
    std::array<int, 8> trueZero_{};
    std::array<int, 8> trueSpan_{};
    std::array<int, 15> exponent_{};
    int fullScale_ = 1000;
    // product text stream
    uint8_t mask_ = 0x5A;
    bool streaming_ = true;
    double streamPausedUntil_ = -1;
    double nextStream_ = 0;
    double nextMeter_ = 0;
    double lastNow_ = 0;
};

}  // namespace brantel::benchsim
