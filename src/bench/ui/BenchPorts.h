#pragma once
// The four serial ports of the main window and the sensor link over them:
// one set for the whole program, made on first use. The windows that talk
// to the bench (measuring, hardware setup) share it; the link routes the
// sensor-port events to the window that owns the port.
namespace brantel {

class SensorLink;
class SerialPort;

struct BenchPorts {
    SerialPort* ComPort;
    SerialPort* DCPort;
    SerialPort* SwirlPort;
    SerialPort* TumblePort;
    SensorLink* Link;
};
BenchPorts& benchPorts();

}  // namespace brantel
