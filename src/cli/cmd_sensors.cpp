// brantel-cli commands "sensors" (live readings from bench electronics on a
// serial device) and "decode" (one frame given as hexadecimal bytes).
#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cstdlib>
#include <iostream>

#include "bench/FrameFormats.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "bench/SensorPoller.h"
#include "cli/Cli.h"
#include "model/BenchKind.h"
#include "platform/Clock.h"
#include "platform/Json.h"
#include "platform/Messages.h"
#include "platform/SerialPort.h"

namespace brantel::cli {
namespace {

// Float fields go through single, so they print as the short decimal, for example 29.92 rather
// than the float's full binary expansion. Counters and codes are widened to long before being set.
json::Value readingJson(const SensorReading& r)
{
    json::Value o = json::Value::object();
    o.set("Status", json::Value(long(r.Status)));
    o.set("Depression", single(r.Depression));
    o.set("TargetDepression", single(r.TargetDepression));
    o.set("MeterReading", single(r.MeterReading));
    o.set("Flow", single(r.Flow));
    o.set("Range", json::Value(long(r.Range)));
    o.set("Temperature1", single(r.Temperature1));
    o.set("Temperature2", single(r.Temperature2));
    o.set("Lift", single(r.Lift));
    o.set("Pitot", single(r.Pitot));
    o.set("AirSpeed", single(r.AirSpeed));
    o.set("Swirl", single(r.Swirl));
    o.set("TumbleLeft", single(r.TumbleLeft));
    o.set("TumbleRight", single(r.TumbleRight));
    o.set("Moving", json::Value(long(r.Moving)));
    o.set("TakeReading", json::Value(r.TakeReading));
    o.set("FlowCount", json::Value(long(r.FlowCount)));
    o.set("DeprCount", json::Value(long(r.DeprCount)));
    o.set("PitotCount", json::Value(long(r.PitotCount)));
    o.set("Temp1Count", json::Value(long(r.Temp1Count)));
    o.set("Temp2Count", json::Value(long(r.Temp2Count)));
    o.set("AuxCount", single(r.AuxCount));
    o.set("Converted", json::Value(long(r.Converted)));
    return o;
}

// The calibration of --cal (defaults without it) with the version of --hw.
bool loadCalibration(const Args& args, SensorCalibration& cal)
{
    if (auto file = args.option("--cal")) {
        // If --cal names a file that cannot be read, false is returned and both callers exit with
        // 1. Without --cal, the calibration keeps its default values.
        if (!SensorCalibrationRW(*file, true, false, cal)) return false;
    }
    // --hw has no default, and it must lie between 0 and 99.
    long hw = args.integer("--hw");
    if (hw < 0 || hw > 99) throw UsageError("--hw: must be 0 to 99");
    cal.HardwareVer = int32_t(hw);
    // Hardware settings of the file, when given, can be overridden one by one.
    cal.DLGKind = int32_t(args.integer("--dlg-kind", cal.DLGKind));
    cal.SwirlPort = int32_t(args.integer("--swirl-code", cal.SwirlPort));
    cal.TmbPort = int16_t(args.integer("--tmb-port", cal.TmbPort));
    // As if the file had been read with this version: the bridge values of
    // the electronics that measure them follow from the calibration counts.
    deriveBridgeValues(cal, true);
    return true;
}

LinkEnvironment environment(const Args& args)
{
    LinkEnvironment env;
    // Without options, the bench kind is SF300 and the model is 0. The model takes part in
    // choosing the frame format and in decoding.
    env.BenchCode = int(args.integer("--bench-kind", BenchKind::SF300));
    env.BenchModel = int(args.integer("--bench-model", 0));
    return env;
}

int runDecode(const std::vector<std::string>& words)
{
    Args args(words);
    SensorCalibration cal;
    if (!loadCalibration(args, cal)) return 1;
    LinkEnvironment env = environment(args);
    // The frame format depends on both the hardware version and the bench model. When no format
    // exists for the pair, a usage error is raised before any bytes are parsed.
    const FrameFormat* fmt = frameFormatFor(cal.HardwareVer, env.BenchModel);
    if (!fmt) throw UsageError("--hw: version " + std::to_string(cal.HardwareVer) + " has no electronics to decode");
    std::string hex;
    // The positional words are concatenated, so "01 02 0A" and "01020A" give the same bytes.
    for (const auto& w : args.positional()) hex += w;
    if (hex.empty()) throw UsageError("missing HEXBYTES");
    Bytes bytes;
    try {
        bytes = bytesFromHex(hex);
    } catch (const std::invalid_argument& e) {
        throw UsageError(std::string("HEXBYTES: ") + e.what());
    }
    FrameSettings s;
    // The frame settings copy the calibration's hardware fields; note that the calibration's
    // SwirlPort becomes SwirlCode here.
    s.HardwareVer = cal.HardwareVer;
    s.DLGKind = cal.DLGKind;
    s.SwirlCode = cal.SwirlPort;
    s.TmbPort = cal.TmbPort;
    s.BenchModel = env.BenchModel;
    SensorReading r;
    DecodeOutcome out;
    // Product-text formats are decoded as a character message, not as a framed reply. For them,
    // out stays empty and no Reply is printed.
    if (fmt->kind == FrameKind::ProductText) {
        // The unmasked message, with or without its carriage return.
        if (!bytes.empty() && bytes.back() == 13) bytes.pop_back();
        if (!decodeProductText(std::string(bytes.begin(), bytes.end()), env.BenchModel, r)) {
            std::cerr << "brantel-cli decode: a " << fmt->name << " message has 9 characters, not " << bytes.size()
                      << "\n";
            return 1;
        }
    } else {
        // The frame must pass frameValid, which checks it against the format's replyLength and,
        // for formats with crc set, a CRC-16/XMODEM, before any field is decoded.
        if (!frameValid(*fmt, bytes)) {
            std::cerr << "brantel-cli decode: not a valid " << fmt->name << " frame (" << bytes.size() << " of "
                      << fmt->replyLength << " bytes" << (fmt->crc ? ", CRC-16/XMODEM checked" : "") << ")\n";
            return 1;
        }
        out = decodeFrame(*fmt, bytes, s, r);
    }
    const int hw = cal.HardwareVer;
    // For hardware versions 5, 6, 8, 10 and 12, the reading is left as decodeFrame or
    // decodeProductText produced it. For every other version, the raw counts are converted with
    // the calibration and bench environment.
    if (hw != 5 && hw != 6 && hw != 8 && hw != 10 && hw != 12) ConvertSensorCounts(r, cal, env);
    json::Value o = readingJson(r);
    // Reply is added only when decoding produced reply bytes.
    if (!out.reply.empty()) o.set("Reply", json::Value(hexFromBytes(out.reply)));
    // Printed compactly on one line, unlike the indented output of the project commands.
    std::cout << o.dump() << "\n";
    return 0;
}

int runSensors(const std::vector<std::string>& words)
{
    Args args(words);
    std::string port = args.required("--port");
    long count = args.integer("--count", 1);
    if (count < 1) throw UsageError("--count: must be 1 or more");
    // Without --timeout, the limit is 10 seconds with no reading.
    double timeout = args.number("--timeout", 10);
    SensorCalibration cal;
    if (!loadCalibration(args, cal)) return 1;
    LinkEnvironment env = environment(args);
    if (!frameFormatFor(cal.HardwareVer, env.BenchModel))
        throw UsageError("--hw: version " + std::to_string(cal.HardwareVer) + " has no electronics to read");
    cal.DCVer = 0;  // readings only: the motor controller stays closed

    // The static storage keeps argc and argv valid for the whole life of the QCoreApplication,
    // which Qt requires.
    static int argc = 1;
    static char name[] = "brantel-cli";
    static char* argv[] = {name, nullptr};
    std::unique_ptr<QCoreApplication> app;
    // An application object is created only when none exists yet; the unique_ptr destroys it when
    // the command returns.
    if (!QCoreApplication::instance()) app = std::make_unique<QCoreApplication>(argc, argv);

    // The calibration's sensor port, offset by one, is bound to the --port path before the link
    // opens it.
    SetSerialPortPath(cal.SensorPort + 1, port);
    SerialPort com, dc, swirl, tumble;
    // The four ports are declared before the link and the poller, so they are destroyed after both
    // of them.
    SensorLink link({&com, &dc, &swirl, &tumble}, cal);
    link.Environment() = env;
    if (!link.OpenSensorComPort(kClientMeasure, true)) {
        std::cerr << "brantel-cli sensors: " << link.LastError() << " (" << port << ")\n";
        return 1;
    }
    SensorPoller poller(link);
    long printed = 0;
    double lastReading = Clock().SecondsSinceMidnight();
    // Readings beyond --count are ignored. std::endl flushes each line as it arrives. Resetting
    // lastReading makes the timeout measure silence since the last reading, not time since the
    // start.
    poller.OnReading = [&](const SensorReading& r) {
        if (printed >= count) return;
        std::cout << readingJson(r).dump() << std::endl;
        lastReading = Clock().SecondsSinceMidnight();
        if (++printed >= count) QCoreApplication::exit(0);
    };
    QTimer timer;
    // Every 50 ms the poller is ticked and the silence is checked. If the gap reaches the timeout,
    // the loop ends with 1 and the poller's status is reported.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        poller.Tick();
        if (SecondsBetween(lastReading, Clock().SecondsSinceMidnight()) >= timeout) {
            std::cerr << "brantel-cli sensors: no reading from " << port << " within " << timeout << " s ("
                      << poller.StatusText() << ")\n";
            QCoreApplication::exit(1);
        }
    });
    timer.start(50);
    poller.Start();
    // Blocks until one of the two exit calls above.
    QCoreApplication::exec();
    timer.stop();
    poller.Stop();
    // The result is taken from the number of readings printed, not from exec. For example, with
    // --count 3 and a timeout after two readings, the command returns 1.
    return printed >= count ? 0 : 1;
}

CommandRegistrar decodeCmd("decode",
                           "--hw N [--bench-kind K] [--bench-model M] [--cal FILE] [--dlg-kind D] [--swirl-code S] "
                           "[--tmb-port T] HEXBYTES  decode and scale one frame",
                           runDecode);
CommandRegistrar sensorsCmd("sensors",
                            "--port PATH --hw N [--count K] [--cal FILE] [--bench-kind K] [--timeout S]  live readings",
                            runSensors);

}  // namespace
}  // namespace brantel::cli
