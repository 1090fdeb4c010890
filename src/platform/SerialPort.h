#pragma once
// Serial ports of the bench electronics.
//
// A port is opened by its COM number; a setting maps COM n to a device path:
//   1. a mapping set in this process (SetSerialPortPath, tests and tools),
//   2. the environment variable BRANTEL_COM<n> (e.g. BRANTEL_COM1=/dev/pts/5),
//   3. the registry value "COM<n>" under "Software\Brantel\Serial Ports",
//   4. the default /dev/ttyUSB<n-1>.
// Any path works, a pseudo-terminal as well as a USB adapter.
//
// Lines run at 9600 baud, 8 data bits, no parity, one stop bit, no flow
// control, raw bytes. Received bytes are delivered as events: OnReceive runs
// from the event loop once at least the receive threshold is waiting (a
// threshold of 0 raises no events; the owner polls). Writes go through a
// timed output queue, so the electronics' pauses between characters become
// queue timing and nothing ever blocks.
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace brantel {

// The three failures the link tells apart.
enum class SerialError {
    None,
    Missing,      // the port does not exist or is not available
    Busy,         // another program holds it
    NeedsReopen,  // an internal failure: close the port and open it again
    Other,
};
const char* SerialErrorName(SerialError e);

// What the sensor link needs from a port. SerialPort is the real one; tests
// put a scripted line in its place.
class SerialLine {
public:
    using Bytes = std::vector<uint8_t>;
    virtual ~SerialLine() = default;

    // Opens COM n (n >= 1) through the path mapping.
    virtual SerialError open(int comNumber) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual std::string path() const = 0;
    virtual int comNumber() const = 0;  // 0 when opened by path or closed

    virtual void setReceiveThreshold(int bytes) = 0;
    virtual size_t bytesWaiting() = 0;
    virtual Bytes read(size_t maxBytes = SIZE_MAX) = 0;
    virtual void clearInput() = 0;

    // Queues bytes to go out after delayMs (counted from when the previous
    // queued piece went out). perCharMs > 0 sends one character at a time with
    // that pause between them.
    virtual void send(const Bytes& bytes, int delayMs = 0, int perCharMs = 0) = 0;
    virtual bool sendPending() const = 0;

    // The last failure of a write or read (None when all went well); reading
    // it clears it.
    virtual SerialError takeError() = 0;

    std::function<void()> OnReceive;
};

// COM n → device path, as described above.
std::string SerialPortPath(int comNumber);
// Sets (or with an empty path removes) the in-process mapping of COM n.
void SetSerialPortPath(int comNumber, const std::string& path);

// The real port, over Qt Serial Port. Needs a running Qt event loop for its
// events and its output queue.
class SerialPort : public SerialLine {
public:
    SerialPort();
    ~SerialPort() override;
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    SerialError open(int comNumber) override;
    SerialError openPath(const std::string& devicePath);
    void close() override;
    bool isOpen() const override;
    std::string path() const override;
    int comNumber() const override;

    void setReceiveThreshold(int bytes) override;
    // Bytes kept for reading; older bytes are dropped beyond it.
    void setInputCapacity(size_t bytes);
    size_t bytesWaiting() override;
    Bytes read(size_t maxBytes = SIZE_MAX) override;
    void clearInput() override;

    void send(const Bytes& bytes, int delayMs = 0, int perCharMs = 0) override;
    bool sendPending() const override;
    SerialError takeError() override;

    // The description of the last failure (for the error trace).
    std::string lastErrorText() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace brantel
