#include "bench/ui/BenchPorts.h"

#include "bench/SensorCalibration.h"
#include "bench/SensorLink.h"
#include "platform/SerialPort.h"

namespace brantel {

BenchPorts& benchPorts()
{
    static SerialPort com, dc, swirl, tumble;
    static SensorLink link({&com, &dc, &swirl, &tumble}, sensorCalibration());
    static BenchPorts ports{&com, &dc, &swirl, &tumble, &link};
    return ports;
}

}  // namespace brantel
