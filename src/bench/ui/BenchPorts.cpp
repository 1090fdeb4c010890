#include "bench/ui/BenchPorts.h"

#include "bench/BenchCal.h"
#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "platform/SerialPort.h"

namespace brantel {

BenchPorts& benchPorts()
{
    static SerialPort com, dc, swirl, tumble;
    static SensorLink link({&com, &dc, &swirl, &tumble}, sensorCalibration());
    static BenchPorts ports = [] {
        // The program's link follows the bench in use: read at start-up,
        // replaced by the hardware setup's OK, asked for whenever the link
        // opens, requests or reads.
        link.BenchModelSource = [] { return BenchModelOf(currentBench()); };
        return BenchPorts{&com, &dc, &swirl, &tumble, &link};
    }();
    return ports;
}

}  // namespace brantel
