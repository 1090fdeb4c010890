#pragma once
// A child window that prints itself ("&Print" on Graph, frmCarbGraph,
// frmPortMap and Report). The main window shows the printer dialog and,
// unless it is cancelled, hands the chosen printer to the active window.
class QPrinter;

namespace brantel {

class PrintableWindow {
public:
    virtual ~PrintableWindow() = default;
    virtual void PrintOut(QPrinter& printer) = 0;
};

}  // namespace brantel
