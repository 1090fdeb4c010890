#pragma once
// The measuring session wired to the program's sensor link: the sheet it
// writes into, the motion state machine and its route to the ports, and the
// link's receive events turned into OnFrame. The measuring window and
// brantel-cli's "measure" both run a session through one of these; each only
// adds its view and its 50 ms timer (Tick).
#include <functional>
#include <memory>

#include "acquisition/MeasureSession.h"
#include "acquisition/SheetModel.h"
#include "bench/Motion.h"
#include "bench/SensorLink.h"

namespace brantel {

// MeasureLink over a SensorLink, for the measuring window's client.
class SensorLinkMeasure : public MeasureLink {
public:
    explicit SensorLinkMeasure(SensorLink& link) : link_(link) {}
    bool SensorPortOpen() const override;
    bool Routed() const override;
    void Request(int swirlTumble) override;
    void CloseSensorPort() override;

private:
    SensorLink& link_;
};

class MeasureRig {
public:
    // Everything passed must outlive the rig. The sheet's settings come from
    // the application state.
    MeasureRig(AppState& state, SensorCalibration& cal, SensorLink& link, MeasureView& view);
    ~MeasureRig();
    MeasureRig(const MeasureRig&) = delete;
    MeasureRig& operator=(const MeasureRig&) = delete;

    // Takes the sensor port for the measuring window (quietly: a missing
    // port shows as a silent bench). Returns whether it is open.
    bool OpenPort();
    // The 50 ms timer: the link's own tick, then the session's.
    void Tick();
    // Releases the port and the link's events.
    void Close();

    MeasureSession& Session() { return *session_; }
    MotionControl& Motion() { return *motion_; }
    SheetModel& Sheet() { return sheet_; }
    FlowTestSheet& TestSheet() { return *testSheet_; }
    SensorLink& Link() { return link_; }
    // Frames decoded since the rig was made.
    long Frames() const { return frames_; }

    // Called with every decoded reading, after the session has had it.
    std::function<void(const SensorReading&)> OnReading;

private:
    void commEvent();

    SensorLink& link_;
    SheetModel sheet_;
    std::unique_ptr<FlowTestSheet> testSheet_;
    std::unique_ptr<FlowTestSheetAdapter> sheetAdapter_;
    std::unique_ptr<MotionLink> motionLink_;
    std::unique_ptr<MotionControl> motion_;
    SensorLinkMeasure measureLink_;
    std::unique_ptr<MeasureSession> session_;
    SensorReading record_;
    long frames_ = 0;
    bool closed_ = false;
};

}  // namespace brantel
