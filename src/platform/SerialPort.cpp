/*
 * Maps COM numbers to device paths and drives a Qt serial port whose reads and timed writes are
 * served from the Qt event loop. Path lookup tries an in-process map guarded by a mutex, then an
 * environment variable, then a registry value, then a /dev/ttyUSB default. SerialPort forwards
 * every call to an Impl that owns the QSerialPort, a single-shot timer and a queue of byte chunks.
 * send fills the queue, and schedule and pump drain it one chunk per timer shot. Incoming bytes
 * land in a bounded buffer, filled either by the readyRead signal or by polled calls such as
 * bytesWaiting. Errors are kept until takeError reads them.
 */
#include "platform/SerialPort.h"

#include <QSerialPort>
#include <QTimer>

#include <poll.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/Registry.h"

namespace brantel {

namespace {

// Function-local statics are built on first use, so the lock and the map exist before any caller
// touches them, whatever the static initialisation order.
std::mutex& mapMutex()
{
    static std::mutex m;
    return m;
}
std::map<int, std::string>& pathMap()
{
    static std::map<int, std::string> m;
    return m;
}

// Folds Qt's error codes into the few SerialError kinds. Permission and open failures both count
// as Busy, and anything unlisted, such as WriteError, becomes Other.
SerialError classify(QSerialPort::SerialPortError e)
{
    switch (e) {
    case QSerialPort::NoError: return SerialError::None;
    case QSerialPort::DeviceNotFoundError: return SerialError::Missing;
    case QSerialPort::PermissionError:
    case QSerialPort::OpenError: return SerialError::Busy;
    case QSerialPort::ResourceError: return SerialError::NeedsReopen;
    default: return SerialError::Other;
    }
}

}  // namespace

const char* SerialErrorName(SerialError e)
{
    switch (e) {
    case SerialError::None: return "none";
    case SerialError::Missing: return "missing";
    case SerialError::Busy: return "busy";
    case SerialError::NeedsReopen: return "needs reopen";
    case SerialError::Other: return "other";
    }
    // Reached only for a value outside the enumerators, such as one cast from an int.
    return "other";
}

// The lock covers only the map lookup; the environment and registry reads run without it. With no
// other source set, COM1 falls through to /dev/ttyUSB0.
std::string SerialPortPath(int n)
{
    {
        std::lock_guard<std::mutex> lock(mapMutex());
        auto it = pathMap().find(n);
        if (it != pathMap().end()) return it->second;
    }
    std::string var = "BRANTEL_COM" + std::to_string(n);
    // An empty variable counts as unset and falls through to the registry.
    if (const char* env = std::getenv(var.c_str()); env && *env) return env;
    std::string reg = ReadRegistryValue(std::string(kRegistryKey) + "\\Serial Ports", "COM" + std::to_string(n), "");
    if (!reg.empty()) return reg;
    return "/dev/ttyUSB" + std::to_string(n - 1);
}

void SetSerialPortPath(int n, const std::string& path)
{
    std::lock_guard<std::mutex> lock(mapMutex());
    // Erasing the entry lets later lookups fall back to the environment, registry and default.
    if (path.empty()) pathMap().erase(n);
    else pathMap()[n] = path;
}

struct SerialPort::Impl {
    SerialPort* owner;
    QSerialPort port;
    QTimer queueTimer;
    struct Chunk {
        Bytes bytes;
        int delayMs = 0;
    };
    std::deque<Chunk> queue;
    Bytes input;
    // Buffered input is capped at this many bytes, and the oldest bytes are dropped first.
    size_t capacity = 1024;
    // Buffered bytes needed before OnReceive is called; 0 disables the callback.
    int threshold = 0;
    // COM number recorded by open; it is 0 after openPath or close.
    int com = 0;
    int generation = 0;  // counts opens, so a late close never hits a reopened port
    SerialError error = SerialError::None;
    std::string errorText;

    explicit Impl(SerialPort* o) : owner(o)
    {
        queueTimer.setSingleShot(true);
        // Pauses are minimums ("at least 9 ms"): a coarse timer may fire early.
        queueTimer.setTimerType(Qt::PreciseTimer);
        // Each handler uses the port as its context object, so the connection ends when the port
        // member is destroyed along with Impl.
        QObject::connect(&queueTimer, &QTimer::timeout, &port, [this] { pump(); });
        QObject::connect(&port, &QSerialPort::readyRead, &port, [this] { pull(); });
        QObject::connect(&port, &QSerialPort::errorOccurred, &port, [this](QSerialPort::SerialPortError e) {
            // Timeouts are not treated as failures.
            if (e == QSerialPort::NoError || e == QSerialPort::TimeoutError) return;
            // A read or write that fails because the device hung up (adapter
            // unplugged, pseudo-terminal closed) is the vanished device too,
            // whatever Qt called it.
            if ((e == QSerialPort::ReadError || e == QSerialPort::WriteError || e == QSerialPort::UnknownError) &&
                hungUp())
                e = QSerialPort::ResourceError;
            // Stores the kind for takeError and the port's own error string for lastErrorText.
            fail(classify(e));
            // A vanished device keeps signalling; close it so the next request
            // opens it afresh.
            if (e == QSerialPort::ResourceError) closeLater();
        });
    }

    // True when the device's end of the line is gone.
    bool hungUp()
    {
        // Polls the native handle with a zero timeout, so it never waits. No ready events, or a
        // failed poll, counts as still connected.
        if (!port.isOpen()) return false;
        pollfd p{};
        p.fd = int(port.handle());
        p.events = POLLIN;
        if (p.fd < 0 || ::poll(&p, 1, 0) <= 0) return false;
        return (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
    }

    // Closed from the event loop, not inside the port's own handler.
    void closeLater()
    {
        if (!port.isOpen()) return;
        // Pending output is dropped at once so pump writes nothing more. The close itself is
        // deferred, and it is skipped if the port was reopened in the meantime, because generation
        // then differs.
        queue.clear();
        queueTimer.stop();
        QTimer::singleShot(0, &port, [this, g = generation] {
            if (port.isOpen() && g == generation) port.close();
        });
    }

    // Polled reads and writes see no Qt error for a hang-up; ask the device.
    void checkHangUp()
    {
        // Once NeedsReopen is recorded, the hang-up is not reported again until takeError clears
        // it.
        if (error == SerialError::NeedsReopen || !hungUp()) return;
        error = SerialError::NeedsReopen;
        errorText = "the device hung up";
        closeLater();
    }

    void fail(SerialError e)
    {
        error = e;
        errorText = port.errorString().toStdString();
    }

    void pull()
    {
        // Fires OnReceive only when the threshold is positive and reached. For example, with
        // capacity 1024 and 1100 bytes buffered, the first 76 are erased.
        if (!port.isOpen()) return;
        QByteArray data = port.readAll();
        if (data.isEmpty()) return;
        input.insert(input.end(), data.begin(), data.end());
        if (input.size() > capacity) input.erase(input.begin(), input.end() - capacity);
        if (threshold > 0 && input.size() >= size_t(threshold) && owner->OnReceive) owner->OnReceive();
    }

    void pump()
    {
        // An empty queue or a closed port ends the cycle and discards whatever was left.
        if (queue.empty() || !port.isOpen()) {
            queue.clear();
            return;
        }
        Chunk c = std::move(queue.front());
        queue.pop_front();
        // A failed write is recorded but does not stop the queue; the next chunk is still
        // scheduled.
        if (port.write(reinterpret_cast<const char*>(c.bytes.data()), qint64(c.bytes.size())) < 0) {
            fail(classify(port.error()));
        }
        schedule();
    }

    void schedule()
    {
        // An active timer means a chunk is already waiting, and starting it again would restart
        // that countdown.
        if (queue.empty() || queueTimer.isActive()) return;
        // pump calls schedule again, so a run of zero-delay chunks is written in one go, up to the
        // next delayed chunk or the end of the queue.
        if (queue.front().delayMs <= 0) {
            // Nothing to wait for: out now, without a round through the loop.
            pump();
            return;
        }
        queueTimer.start(queue.front().delayMs);
    }
};

SerialPort::SerialPort() : d_(std::make_unique<Impl>(this)) {}
// Clears the queue and stops the timer before Impl and its members are destroyed.
SerialPort::~SerialPort() { close(); }

SerialError SerialPort::open(int comNumber)
{
    // openPath resets the COM number to 0, so it is set only after a successful open.
    SerialError e = openPath(SerialPortPath(comNumber));
    if (e == SerialError::None) d_->com = comNumber;
    return e;
}

SerialError SerialPort::openPath(const std::string& devicePath)
{
    // Reopening closes the current port first, which also drops queued output and buffered input.
    if (d_->port.isOpen()) close();
    d_->com = 0;
    d_->error = SerialError::None;
    d_->port.setPortName(QString::fromStdString(devicePath));
    d_->port.setBaudRate(QSerialPort::Baud9600);
    d_->port.setDataBits(QSerialPort::Data8);
    d_->port.setParity(QSerialPort::NoParity);
    d_->port.setStopBits(QSerialPort::OneStop);
    d_->port.setFlowControl(QSerialPort::NoFlowControl);
    if (!d_->port.open(QIODevice::ReadWrite)) {
        // A failed open is returned, not stored. A classified NoError becomes Other so a failure
        // never reads as None, and the error text is still kept for lastErrorText.
        SerialError e = classify(d_->port.error());
        if (e == SerialError::None) e = SerialError::Other;
        d_->error = SerialError::None;
        d_->errorText = d_->port.errorString().toStdString();
        return e;
    }
    d_->input.clear();
    // Bumping generation cancels any close still deferred from the previous session.
    ++d_->generation;
    return SerialError::None;
}

void SerialPort::close()
{
    d_->queue.clear();
    d_->queueTimer.stop();
    if (d_->port.isOpen()) d_->port.close();
    d_->input.clear();
    d_->com = 0;
}

bool SerialPort::isOpen() const { return d_->port.isOpen(); }
std::string SerialPort::path() const { return d_->port.portName().toStdString(); }
// Reports 0 once the port has closed, including a close done by closeLater.
int SerialPort::comNumber() const { return d_->port.isOpen() ? d_->com : 0; }

// Negative thresholds clamp to 0 (no events), and capacity clamps to at least 1 byte.
void SerialPort::setReceiveThreshold(int bytes) { d_->threshold = bytes < 0 ? 0 : bytes; }
void SerialPort::setInputCapacity(size_t bytes) { d_->capacity = bytes < 1 ? 1 : bytes; }

// Polled counterpart of pull: it checks for a hang-up, then drains Qt's buffer into the same
// bounded input, without firing OnReceive.
size_t SerialPort::bytesWaiting()
{
    if (d_->port.isOpen()) {
        d_->checkHangUp();
        QByteArray data = d_->port.readAll();
        d_->input.insert(d_->input.end(), data.begin(), data.end());
        if (d_->input.size() > d_->capacity) d_->input.erase(d_->input.begin(), d_->input.end() - d_->capacity);
    }
    return d_->input.size();
}

SerialLine::Bytes SerialPort::read(size_t maxBytes)
{
    // Refreshes the buffer first. For example, with 10 bytes waiting and maxBytes 4, the first
    // four are returned and six remain.
    bytesWaiting();
    size_t n = std::min(maxBytes, d_->input.size());
    Bytes out(d_->input.begin(), d_->input.begin() + n);
    d_->input.erase(d_->input.begin(), d_->input.begin() + n);
    return out;
}

void SerialPort::clearInput()
{
    if (d_->port.isOpen()) {
        d_->checkHangUp();
        // Discards the driver's input, then whatever Qt had already read; the local buffer is
        // cleared afterwards.
        d_->port.clear(QSerialPort::Input);
        d_->port.readAll();
    }
    d_->input.clear();
}

// Nothing is queued for a closed port or empty data. With perCharMs, each byte becomes its own
// chunk: three bytes with delay 5 and perCharMs 2 wait 5, 2 and 2 ms.
void SerialPort::send(const Bytes& bytes, int delayMs, int perCharMs)
{
    if (!d_->port.isOpen() || bytes.empty()) return;
    if (perCharMs > 0) {
        for (size_t i = 0; i < bytes.size(); ++i) d_->queue.push_back({Bytes{bytes[i]}, i == 0 ? delayMs : perCharMs});
    } else {
        d_->queue.push_back({bytes, delayMs});
    }
    d_->schedule();
}

bool SerialPort::sendPending() const { return !d_->queue.empty(); }

SerialError SerialPort::takeError()
{
    // Reading clears the stored kind, but errorText keeps its last text.
    SerialError e = d_->error;
    d_->error = SerialError::None;
    return e;
}

std::string SerialPort::lastErrorText() const { return d_->errorText; }

}  // namespace brantel
