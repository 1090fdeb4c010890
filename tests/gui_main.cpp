// Entry point of the GUI test programs: one QApplication for the whole run,
// offscreen unless the caller chose a platform, and the test readers
// registered as the desktop program registers them.
#include <QApplication>
#include <gtest/gtest.h>

#include "app/Wiring.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    brantel::TestReaders() = brantel::DefaultTestReaders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
