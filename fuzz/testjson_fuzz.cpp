// libFuzzer target for the JSON test reader. Any text must be read or refused
// with a TestJsonError: no crash, no other exception, no undefined behaviour.
// A test the reader accepts must survive its own writer: the text written
// reads back to the same test, and writing that again gives the same text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "shell/TestJson.h"
#include "FuzzCheck.h"

using namespace brantel;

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
    bool readBack = true;
    try {
        back = TestFromJsonText(written);
    } catch (const TestJsonError& e) {
        std::fprintf(stderr, "%s\n", e.Description.c_str());
        readBack = false;
    }
    FUZZ_CHECK(readBack);  // the writer must never produce a file its own reader refuses
    FUZZ_CHECK(back.SameAs(test));
    FUZZ_CHECK(TestToJsonText(back) == written);
    return 0;
}
