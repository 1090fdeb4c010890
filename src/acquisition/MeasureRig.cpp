#include "acquisition/MeasureRig.h"

namespace brantel {

bool SensorLinkMeasure::SensorPortOpen() const { return link_.ComPort().isOpen(); }

// Routed to the measuring window even while its port is closed by the
// watchdog: the next request opens it again.
bool SensorLinkMeasure::Routed() const
{
    return link_.RoutineToCall() == kClientMeasure && link_.ClientState(kClientMeasure) != kClientWaiting;
}

void SensorLinkMeasure::Request(int swirlTumble) { link_.SendXmitRequest(swirlTumble, kClientMeasure); }

void SensorLinkMeasure::CloseSensorPort() { link_.CloseSensorComPort(kClientMeasure); }

MeasureRig::MeasureRig(AppState& state, SensorCalibration& cal, SensorLink& link, MeasureView& view)
    : link_(link), measureLink_(link)
{
    testSheet_ = std::make_unique<FlowTestSheet>(sheet_, state);
    sheetAdapter_ = std::make_unique<FlowTestSheetAdapter>(*testSheet_);
    motionLink_ = std::make_unique<MotionLink>(link, cal, kClientMeasure);
    motion_ = std::make_unique<MotionControl>(*motionLink_, cal, state.Prj);
    session_ = std::make_unique<MeasureSession>(state, cal, *motion_, measureLink_, *sheetAdapter_, view);
    session_->BenchModel = link.Environment().BenchModel;
    link_.OnCommEvent = [this](int client) {
        if (client == kClientMeasure) commEvent();
    };
}

MeasureRig::~MeasureRig() { Close(); }

bool MeasureRig::OpenPort()
{
    closed_ = false;
    const bool open = link_.OpenSensorComPort(kClientMeasure, true);
    link_.SetOnCommCall(kClientMeasure);
    return open;
}

void MeasureRig::Close()
{
    if (closed_) return;
    closed_ = true;
    link_.OnCommEvent = nullptr;
    link_.CloseSensorComPort(kClientMeasure);
}

void MeasureRig::Tick()
{
    if (closed_) return;
    link_.Tick();
    session_->BenchModel = link_.Environment().BenchModel;
    session_->OnTick();
}

// A receive event that did not complete a frame is no reading: the session
// only hears of whole frames.
void MeasureRig::commEvent()
{
    link_.ReadSensors(record_);
    if (record_.Status == 0) return;
    ++frames_;
    session_->OnFrame(record_);
    if (OnReading) OnReading(record_);
}

}  // namespace brantel
