// Entry point of the core test programs: the test readers registered as the
// programs register them, first thing.
#include <gtest/gtest.h>

#include "app/Wiring.h"

int main(int argc, char** argv)
{
    brantel::TestReaders() = brantel::DefaultTestReaders();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
