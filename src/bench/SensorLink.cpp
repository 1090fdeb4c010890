#include "bench/SensorLink.h"

#include <cmath>
#include <cstdlib>

#include "model/BenchKind.h"
#include "model/Units.h"
#include "platform/Clock.h"
#include "platform/Messages.h"
#include "shell/ErrorTrace.h"

namespace brantel {

namespace {

double now() { return Clock().SecondsSinceMidnight(); }

}  // namespace

int SwirlCodePortIndex(int code)
{
    if (code >= 0 && code <= 3) return code;
    if (code >= 9 && code <= 260) return code - 5;
    return -1;
}

std::string UnableToOpenText(const std::string& device, SerialError e)
{
    std::string text = "Unable to open " + device;
    switch (e) {
    case SerialError::Missing: return text + " COM Port because it does not exist or is not available";
    case SerialError::Busy: return text + " COM Port because it is already in use";
    default: return text + " COM Port (" + SerialErrorName(e) + ")";
    }
}

void ConvertSensorCounts(SensorReading& r, SensorCalibration& cal, const LinkEnvironment& env)
{
    const int hw = cal.HardwareVer;
    const int kind = BenchKindOfCode(env.BenchCode);
    double meter = FlowCntToPercentOrInches(cal, r.FlowCount, kind);
    if (hw != 7 && env.BenchCode == BenchKind::FD375KD && r.RangeRaw >= 0 && r.RangeRaw <= 4095)
        meter *= 1 + (r.RangeRaw - 2800) / 8000.0;
    r.MeterReading = float(meter);

    double depr = scaleTwoPoint(r.DeprCount, cal.DeprLowCount, cal.DeprHiCount, cal.DeprHiReal);
    r.Depression = float(depr < 0.1 ? 0 : depr);
    // Only the product and FlowCom electronics report a separate set point.
    r.TargetDepression = r.Depression;
    double pitot = scaleTwoPoint(r.PitotCount, cal.PitotLowCount, cal.PitotHiCount, cal.PitotHiReal);
    r.Pitot = float(pitot < 0.2 ? 0 : pitot);

    // The density uses the temperature of the record as it stands, i.e. the
    // previous reading's: this reading's counts are converted below.
    double p = r.Pitot < 0.1 ? 0 : r.Pitot;
    double rho = AirDensity(r.Temperature1, env.Barometer, env.HRatio);
    if (!(rho > 0)) rho = 1.1995045;
    r.AirSpeed = float(73.1556667 * std::sqrt(p / rho));

    if (hw == 7) {
        r.RHCount = std::abs(r.RangeRaw);
        r.RH = float(scaleTwoPoint(r.RHCount, cal.RHLowCount, cal.RHHiCount, cal.RHLoReal, cal.RHHiReal));
        r.Temperature1 = float(
            scaleTwoPoint(r.AuxCount, cal.AuxLowCount, cal.AuxHiCount, cal.AuxLoReal, cal.AuxHiReal));
        r.Range = r.Range > 0 ? 1 : r.Range < 0 ? -1 : 0;
    } else {
        r.Temperature1 = float(TemperatureFromCount(cal, r.Temp1Count, 1));
        r.Temperature2 = float(TemperatureFromCount(cal, r.Temp2Count, 2));
    }
    r.Aux2 = float(scaleTwoPoint(r.Aux2Count, cal.Aux2LowCount, cal.Aux2HiCount, cal.Aux2LoReal, cal.Aux2HiReal));

    if (hw == 11 && env.BenchCode == BenchKind::MiradoK) {
        int a = std::abs(r.Range);
        int folded = (a >= 4 && a <= 6) ? a - 3 : 4;
        if (r.Range > 0) r.Range = folded;
        else if (r.Range < 0) r.Range = -folded;
    }
    r.Converted = -1;
}

SensorLink::SensorLink(Lines lines, SensorCalibration& cal) : lines_(lines), cal_(cal)
{
    lines_.ComPort->OnReceive = [this] { comEvent(); };
    lines_.DCPort->OnReceive = [this] { dcEvent(); };
}

SensorLink::~SensorLink()
{
    lines_.ComPort->OnReceive = nullptr;
    lines_.DCPort->OnReceive = nullptr;
}

const FrameFormat* SensorLink::CurrentFormat() const { return frameFormatFor(cal_.HardwareVer, env_.BenchModel); }

const FrameFormat* SensorLink::refreshFormat()
{
    if (BenchModelSource) env_.BenchModel = BenchModelSource();
    const FrameFormat* fmt = CurrentFormat();
    // Another bench model on version 8 speaks another frame: what is on the
    // line no longer frames, and the product text needs its handshake.
    if (lines_.ComPort->isOpen() && readerFormat_ && fmt != readerFormat_) {
        resetReaders(false);
        handshake_ = Handshake::Due;
        if (fmt) lines_.ComPort->setReceiveThreshold(fmt->replyLength);
    }
    return fmt;
}

FrameSettings SensorLink::settings() const
{
    FrameSettings s;
    s.HardwareVer = cal_.HardwareVer;
    s.DLGKind = cal_.DLGKind;
    s.SwirlCode = cal_.SwirlPort;
    s.TmbPort = cal_.TmbPort;
    s.BenchModel = env_.BenchModel;
    return s;
}

int SensorLink::SensorPortOwner() const
{
    if (!lines_.ComPort->isOpen()) return 0;
    for (int c = 1; c <= 3; ++c)
        if (state_[c] == kClientReceiving) return c;
    return 0;
}

size_t SensorLink::SkippedBytes() const { return reader_ ? reader_->skipped() : 0; }

bool SensorLink::openLine(SerialLine& line, int portIndex, const char* device, bool quiet, int threshold)
{
    SerialError e = line.open(portIndex + 1);
    if (e == SerialError::None) {
        line.setReceiveThreshold(threshold);
        return true;
    }
    lastError_ = UnableToOpenText(device, e);
    if (e == SerialError::Missing || e == SerialError::Busy) {
        if (!quiet) WarningBox(lastError_);
        ErrorTrace().Clear();
    }
    return false;
}

// lineIdle: nothing is in flight (the port was just opened), so the next
// byte starts a frame; otherwise where it starts is unknown.
void SensorLink::resetReaders(bool lineIdle)
{
    const FrameFormat* fmt = CurrentFormat();
    readerFormat_ = fmt;
    reader_ = fmt ? std::make_unique<FrameStreamReader>(*fmt) : nullptr;
    if (reader_ && !lineIdle) reader_->clear();
    textReader_.clear();
}

// Bytes arriving are seen by what waits on the port changing, or by reading
// them. The time of the last arrival tells when the line has gone quiet.
void SensorLink::noteArrivals()
{
    SerialLine& com = *lines_.ComPort;
    if (!com.isOpen()) return;
    const size_t waiting = com.bytesWaiting();
    if (waiting != waitingSeen_) {
        waitingSeen_ = waiting;
        lastArrival_ = now();
    }
}

bool SensorLink::lineQuiet()
{
    noteArrivals();
    return SecondsBetween(lastArrival_, now()) >= kQuietSeconds;
}

Bytes SensorLink::readInput()
{
    noteArrivals();
    Bytes b = lines_.ComPort->read();
    waitingSeen_ = 0;
    return b;
}

// Whatever waits on the port is thrown away: the readers learn that bytes
// went missing, so no frame is pieced together across the gap.
void SensorLink::discardInput()
{
    lines_.ComPort->clearInput();
    waitingSeen_ = 0;
    if (reader_) reader_->clear();
    textReader_.clear();
}

void SensorLink::settleQuietLine(bool raiseEvent)
{
    SerialLine& com = *lines_.ComPort;
    if (!com.isOpen() || !reader_ || !readerFormat_ || readerFormat_->kind == FrameKind::ProductText) return;
    if (!lineQuiet()) return;
    if (reader_->aligned() && reader_->buffered() == 0 && com.bytesWaiting() == 0) return;
    // Bytes that have waited since before the quiet began belong to it.
    reader_->feed(com.read());
    waitingSeen_ = 0;
    reader_->lineIdle();
    com.setReceiveThreshold(int(reader_->wanted()));
    if (raiseEvent && reader_->hasFrame()) comEvent();
}

bool SensorLink::OpenSensorComPort(int client, bool quiet, int swirlTumble)
{
    SerialLine& com = *lines_.ComPort;
    if (BenchModelSource) env_.BenchModel = BenchModelSource();
    const FrameFormat* fmt = CurrentFormat();
    if (!com.isOpen() && fmt) {
        if (openLine(com, cal_.SensorPort, "Sensor", quiet, fmt->replyLength)) {
            // The electronics speak only when asked: on a port just opened the
            // next byte starts a frame.
            com.clearInput();
            resetReaders(true);
            waitingSeen_ = 0;
            lastArrival_ = now();
            handshake_ = Handshake::Due;
        }
    }
    if (com.isOpen() && client >= 1 && client <= 3) {
        for (int c = 1; c <= 3; ++c)
            if (c != client && state_[c] == kClientReceiving) state_[c] = kClientWaiting;
        state_[client] = kClientReceiving;
        SetOnCommCall(client);
    }
    if (client == kClientProbe) return com.isOpen();
    if (fmt && fmt->kind == FrameKind::ProductText) handshake_ = Handshake::Due;

    SerialLine& dc = *lines_.DCPort;
    if (cal_.DCVer != 0 && cal_.DCPort != cal_.SensorPort && !dc.isOpen())
        openLine(dc, cal_.DCPort, "Vacuum Motor Control", quiet, 1);

    auto openMeter = [&](SerialLine& line, int& lineIndex, SerialLine& other, int& otherIndex, int index,
                         const char* device) {
        if (index < 0 || index == cal_.SensorPort) return;
        if (line.isOpen() && lineIndex == index) return;
        if (index == cal_.DCPort && dc.isOpen()) return;
        // One port cannot serve both meters: the other one gives it up.
        if (other.isOpen() && otherIndex == index) {
            other.close();
            otherIndex = -1;
        }
        if (line.isOpen()) line.close();
        lineIndex = openLine(line, index, device, quiet, 0) ? index : -1;
    };
    if (swirlTumble == kOpenSwirl)
        openMeter(*lines_.SwirlPort, swirlIndex_, *lines_.TumblePort, tumbleIndex_, SwirlCodePortIndex(cal_.SwirlPort),
                  "Swirl");
    if (swirlTumble == kOpenTumble && cal_.TmbPort != 9)
        openMeter(*lines_.TumblePort, tumbleIndex_, *lines_.SwirlPort, swirlIndex_, cal_.TmbPort, "Tumble");
    return com.isOpen();
}

void SensorLink::closeAll()
{
    SetOnCommCall(0);
    lines_.DCPort->close();
    lines_.SwirlPort->close();
    lines_.TumblePort->close();
    swirlIndex_ = tumbleIndex_ = -1;
    lines_.ComPort->close();
}

void SensorLink::CloseSensorComPort(int client)
{
    if (client < 1 || client > 3) return;
    state_[client] = kClientClosed;
    for (int c = 1; c <= 3; ++c) {
        if (state_[c] == kClientWaiting) {
            state_[c] = kClientReceiving;
            SetOnCommCall(c);
            return;
        }
    }
    // Another client still receiving keeps its ports.
    for (int c = 1; c <= 3; ++c)
        if (state_[c] == kClientReceiving) return;
    closeAll();
}

void SensorLink::startHandshake()
{
    SerialLine& com = *lines_.ComPort;
    discardInput();
    com.send(Bytes{kProductHandshakeStart});
    handshake_ = Handshake::Waiting;
    handshakeAt_ = now();
}

void SensorLink::finishHandshake()
{
    SerialLine& com = *lines_.ComPort;
    Bytes heard = com.read();
    if (auto mask = findProductMask(heard)) textReader_.setMask(*mask);
    com.send(Bytes{kProductHandshakeEnd});
    discardInput();
    handshake_ = Handshake::Done;
    handshakeAt_ = now();
}

void SensorLink::Tick()
{
    refreshFormat();
    tickHandshake();
    settleQuietLine(true);
}

void SensorLink::tickHandshake()
{
    if (handshake_ == Handshake::Waiting) {
        if (!lines_.ComPort->isOpen()) {
            handshake_ = Handshake::Due;
        } else if (SecondsBetween(handshakeAt_, now()) >= 0.3) {
            finishHandshake();
        }
    }
}

void SensorLink::SendXmitRequest(int swirlTumble, int client)
{
    SerialLine& com = *lines_.ComPort;
    refreshFormat();
    tickHandshake();
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (com.takeError() == SerialError::NeedsReopen) com.close();
        if (!com.isOpen()) OpenSensorComPort(client, true, swirlTumble);
        if (!com.isOpen()) return;
        const FrameFormat* fmt = refreshFormat();
        if (!fmt) return;
        if (fmt->kind == FrameKind::ProductText) {
            com.setReceiveThreshold(fmt->replyLength);
            bool due = handshake_ == Handshake::Due ||
                       (handshake_ == Handshake::Done && SecondsBetween(handshakeAt_, now()) >= 5);
            if (due) startHandshake();
        } else {
            if (fmt != readerFormat_ || !reader_) resetReaders(false);
            // What waits is not thrown away but read: the reader keeps its
            // hold on where frames start, and drops the frames that began
            // before this request (the one still arriving too) instead.
            reader_->feed(readInput());
            if (lineQuiet()) reader_->lineIdle();
            // Frame boundaries lost: an answer now would land in a stream the
            // reader cannot frame. Asking stops until the line has gone
            // quiet; the next tick or request then starts afresh.
            if (!reader_->aligned()) return;
            reader_->markRequest();
            com.setReceiveThreshold(int(reader_->wanted()));
            int delayMs = fmt->pacing.preDelayMs;
            if (fmt->HardwareVer == 2 && env_.SiteName == "Dunmore Racing")
                delayMs = int(std::lround(env_.SiteRequestDelay * 1000));
            com.send(fmt->request, delayMs, fmt->pacing.interByteMs);
        }
        // An internal failure of the port: close it and start again once.
        if (com.takeError() != SerialError::NeedsReopen) return;
        com.close();
    }
}

void SensorLink::decodeWaiting(SensorReading& r)
{
    SerialLine& com = *lines_.ComPort;
    const FrameFormat* fmt = refreshFormat();
    if (!fmt) {
        r.Status = 0;
        return;
    }
    if (fmt != readerFormat_ || !reader_) resetReaders(false);
    if (fmt->kind == FrameKind::ProductText) {
        bool due = handshake_ == Handshake::Due ||
                   (handshake_ == Handshake::Done && SecondsBetween(handshakeAt_, now()) >= 5);
        if (due) startHandshake();
        if (handshake_ != Handshake::Done) {
            r.Status = 0;
            return;
        }
        textReader_.feed(readInput());
        auto messages = textReader_.takeMessages();
        if (messages.empty() || !decodeProductText(messages.back(), env_.BenchModel, r)) r.Status = 0;
        return;
    }
    reader_->feed(readInput());
    auto frame = reader_->take();
    // The bytes of a frame still arriving wait in the reader: the next event
    // comes as soon as enough to complete it have arrived, not a whole frame
    // later.
    com.setReceiveThreshold(int(reader_->wanted()));
    if (!frame) {
        r.Status = 0;
    } else {
        DecodeOutcome out = decodeFrame(*fmt, *frame, settings(), r);
        if (out.decoded && fmt->kind == FrameKind::FlowComText) latestFlowCom_ = parseFlowComText(*frame);
        if (out.decoded && fmt->kind == FrameKind::Zizozivaz) latestFlowCom_ = parseZizozivaz(*frame);
        if (!out.reply.empty()) com.send(out.reply);
    }
    // Not while the frame boundaries are lost: the answer could not be
    // framed, and the line must fall quiet for the reader to start afresh.
    if (!fmt->afterRead.empty() && reader_->aligned()) com.send(fmt->afterRead);
}

void SensorLink::ReadSensors(SensorReading& r)
{
    SerialLine& com = *lines_.ComPort;
    tickHandshake();
    if (com.isOpen()) {
        decodeWaiting(r);
        if (com.takeError() == SerialError::NeedsReopen) {
            // The reading ends here; the next request opens the port again.
            com.close();
            r.Status = 0;
            return;
        }
    } else {
        r.Status = 0;
    }
    const int hw = cal_.HardwareVer;
    if (hw == 5 || hw == 6 || hw == 10) {
        // These frames carry their own swirl channels; only a swirl meter on
        // a port of its own is read besides.
        if (SwirlCodePortIndex(cal_.SwirlPort) >= 0) ReadSwirl(r);
        ReadTumble(r);
    } else if (hw != 12) {
        ReadSwirl(r);
        ReadTumble(r);
    }
    if (hw != 5 && hw != 6 && hw != 8 && hw != 10 && hw != 12) ConvertSensorCounts(r, cal_, env_);
}

void SensorLink::ReadSwirl(SensorReading& r)
{
    const int code = cal_.SwirlPort;
    if (code == 5) {
        r.Swirl = float(scaleTwoPoint(r.AuxCount, cal_.AuxLowCount, cal_.AuxHiCount, cal_.AuxLoReal, cal_.AuxHiReal));
        return;
    }
    if (SwirlCodePortIndex(code) < 0) return;
    SerialLine& line = *lines_.SwirlPort;
    if (!line.isOpen()) {
        r.Swirl = 0;
        return;
    }
    if (auto v = swirlReader_.feed(line.read())) r.Swirl = float(*v);
}

void SensorLink::ReadTumble(SensorReading& r)
{
    if (cal_.TmbPort == 9) return;
    SerialLine& line = *lines_.TumblePort;
    if (!line.isOpen()) {
        r.TumbleLeft = r.TumbleRight = 0;
        return;
    }
    if (auto v = tumbleReader_.feed(line.read())) {
        r.TumbleLeft = float(v->left);
        r.TumbleRight = float(v->right);
    }
}

bool SensorLink::ReadCalibrationFromElectronics(SensorCalibration& cal) const
{
    if (!latestFlowCom_) return false;
    calibrationFromFrame(*latestFlowCom_, cal);
    return true;
}

bool SensorLink::SendCalibrationToElectronics(const SensorCalibration& cal)
{
    SerialLine& com = *lines_.ComPort;
    if (!latestFlowCom_ || !com.isOpen()) return false;
    for (const RegisterWrite& w : calibrationRegisters(*latestFlowCom_, cal)) {
        if (latestFlowCom_->zizozivaz) {
            for (const Bytes& m : zizozivazRegisterCommand(w)) com.send(m);
        } else {
            com.send(flowComRegisterCommand(w));
        }
    }
    return true;
}

void SensorLink::comEvent()
{
    SerialLine& com = *lines_.ComPort;
    if (com.isOpen() && (routine_ == kClientMeasure || routine_ == kClientBenchCal) && OnCommEvent) {
        OnCommEvent(routine_);
    } else if (com.isOpen() && routine_ != kClientMeasure && routine_ != kClientBenchCal) {
        discardInput();
    }
}

void SensorLink::dcEvent()
{
    SerialLine& dc = *lines_.DCPort;
    if (dc.isOpen() && (routine_ == kClientMeasure || routine_ == kClientBenchCal) && OnDCCommEvent) {
        OnDCCommEvent(routine_);
    } else if (dc.isOpen() && routine_ != kClientMeasure && routine_ != kClientBenchCal) {
        dc.clearInput();
    }
}

SensorLink& TheSensorLink()
{
    // Never destroyed: the ports are Qt objects and must not outlive the
    // application object in a static destructor; the system closes them.
    static SensorLink* link = [] {
        auto* ports = new SerialPort[4];
        return new SensorLink({&ports[0], &ports[1], &ports[2], &ports[3]});
    }();
    return *link;
}

}  // namespace brantel
