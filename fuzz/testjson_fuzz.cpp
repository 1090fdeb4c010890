// libFuzzer target for the JSON test reader. Any text must be read or refused
// with a TestJsonError: no crash, no other exception, no undefined behaviour.
// A test the reader accepts must survive its own writer: the text written
// reads back to the same test, and writing that again gives the same text.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shell/TestJson.h"

using namespace brantel;

namespace {

void mustHold(bool ok)
{
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    FlowTest test;
    try {
        test = TestFromJsonText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const TestJsonError&) {
        return 0;
    }
    const std::string written = TestToJsonText(test);
    FlowTest back;
    try {
        back = TestFromJsonText(written);
    } catch (const TestJsonError&) {
        mustHold(false);   // the writer produced a file its own reader refuses
    }
    mustHold(back.SameAs(test));
    mustHold(TestToJsonText(back) == written);
    return 0;
}
