#pragma once
// A child window that saves itself ("&Save Report / Graph" on Report, Graph
// and frmCarbGraph): the command calls the active window's SaveToFile.
namespace brantel {

class SavableWindow {
public:
    virtual ~SavableWindow() = default;
    virtual void SaveToFile() = 0;
};

}  // namespace brantel
