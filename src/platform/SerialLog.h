#pragma once
// The raw serial log: every byte the program reads from and writes to its
// serial ports, with the time, so that a problem seen on a bench comes back
// as data. A LoggingLine sits between the program and a real line; a
// ReplayLine plays the received bytes of a log back into the program, and
// SerialLogReplay drives a whole log (its bytes and the measuring window's
// timer ticks) on a clock the caller sets.
//
// File format (text, one event per line, "#" starts a comment line):
//
//   # brantel serial log 1
//   <time> <port> open <device path>
//   <time> <port> close
//   <time> <port> event                  the port's receive event
//   <time> <port> rx <hex bytes>        bytes the program read
//   <time> <port> clear <hex bytes>     bytes it threw away unread
//   <time> <port> tx <hex bytes> <delay ms> <per-char ms>   bytes it queued
//   <time> <port> pending <0|1>          its question whether queued bytes
//                                        are still going out, and the answer
//   <time> <port> waiting <count>        its question how many bytes wait
//   <time> - tick                        the measuring window's 50 ms timer
//
// The program is single-threaded: everything it reads, it reads in the
// handler of a receive event or a timer tick. A replay therefore hands each
// handler the reads logged after its event or tick line, split as they were,
// and runs the handlers in the order and at the times of the log.
//
// <time> is the clock's seconds since midnight with six decimals; <port> is
// the role of the line ("sensor", "dc", "swirl", "tumble"); hex bytes are
// upper-case pairs without separators ("-" for none).
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/SerialPort.h"

namespace brantel {

inline constexpr const char* kSerialLogHeader = "# brantel serial log 1";

std::string HexOfBytes(const std::vector<uint8_t>& bytes);
// False on an odd length or a character that is not a hex digit.
bool BytesOfHex(const std::string& text, std::vector<uint8_t>& bytes);

// The log file, flushed line by line (a crash keeps what came before it).
class SerialLog {
public:
    explicit SerialLog(const std::string& path);
    ~SerialLog();
    SerialLog(const SerialLog&) = delete;
    SerialLog& operator=(const SerialLog&) = delete;
    bool ok() const { return file_ != nullptr; }
    void write(const std::string& port, const std::string& event, const std::string& detail = "");
    void tick() { write("-", "tick"); }

private:
    std::FILE* file_ = nullptr;
};

// Passes everything to the inner line and writes what went in and out.
class LoggingLine : public SerialLine {
public:
    LoggingLine(SerialLine& inner, SerialLog& log, std::string port);
    ~LoggingLine() override;
    SerialError open(int comNumber) override;
    void close() override;
    bool isOpen() const override { return inner_.isOpen(); }
    std::string path() const override { return inner_.path(); }
    int comNumber() const override { return inner_.comNumber(); }
    void setReceiveThreshold(int bytes) override { inner_.setReceiveThreshold(bytes); }
    size_t bytesWaiting() override;
    Bytes read(size_t maxBytes = SIZE_MAX) override;
    void clearInput() override;
    void send(const Bytes& bytes, int delayMs = 0, int perCharMs = 0) override;
    bool sendPending() const override;
    SerialError takeError() override { return inner_.takeError(); }

private:
    SerialLine& inner_;
    SerialLog& log_;
    std::string port_;
};

// A line whose received bytes come from a log. Opening always succeeds;
// what the program sends is kept (Sent) and goes nowhere. Reads return the
// released pieces one by one, as they were read when the log was made.
class ReplayLine : public SerialLine {
public:
    SerialError open(int comNumber) override;
    void close() override { open_ = false; }
    bool isOpen() const override { return open_; }
    std::string path() const override { return "replay"; }
    int comNumber() const override { return open_ ? com_ : 0; }
    void setReceiveThreshold(int bytes) override { threshold_ = bytes; }
    size_t bytesWaiting() override;
    Bytes read(size_t maxBytes = SIZE_MAX) override;
    void clearInput() override;
    void send(const Bytes& bytes, int delayMs = 0, int perCharMs = 0) override;
    // The logged answers, in order (none left: nothing pending).
    bool sendPending() const override;
    SerialError takeError() override { return SerialError::None; }

    // A logged read (or, cleared, a logged discard) becomes available.
    void release(const Bytes& bytes, bool cleared);
    void releasePending(bool pending) { pending_.push_back(pending); }
    void releaseWaiting(size_t count) { waiting_.push_back(count); }
    // The receive event, as the log has it.
    void raiseEvent();
    std::vector<Bytes> Sent;

private:
    struct Piece {
        Bytes bytes;
        bool cleared;
    };
    bool open_ = false;
    int com_ = 0;
    int threshold_ = 0;
    std::deque<Piece> input_;
    mutable std::deque<bool> pending_;
    std::deque<size_t> waiting_;
};

// Drives a log through replay lines by port role: `opening` runs first (the
// program opens its ports), then the caller's tick at every tick line and
// the lines' events at theirs, each on the log's clock (the caller installs
// a FakeClock and passes it). Returns false when `tick` asked to stop
// (returned true) before the log ended.
class FakeClock;
struct SerialLogEvent;
bool ReplaySerialLog(const std::vector<SerialLogEvent>& events, FakeClock& clock,
                     const std::map<std::string, ReplayLine*>& lines, const std::function<void()>& opening,
                     const std::function<bool()>& tick);

struct SerialLogEvent {
    double Time = 0;
    std::string Port;   // "-" for a tick
    std::string Event;  // open, close, rx, tx, tick
    std::vector<uint8_t> Bytes;
    std::string Detail;  // the rest of the line (open: the path)
};

// Reads a log; throws brantel::Error (number 53 for a missing file, 13 for a
// malformed line, naming it) when it cannot.
std::vector<SerialLogEvent> ReadSerialLog(const std::string& path);

}  // namespace brantel
