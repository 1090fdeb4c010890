#include "platform/Json.h"

#include <gtest/gtest.h>

using namespace brantel::json;

TEST(Json, RoundTripsNestedValues)
{
    Value v = Value::object();
    v.set("Name", "O'Brien \"Racing\"\n");
    v.set("Flow", 123.45);
    v.set("Rows", Array{Array{0, 1.5}, Array{2, 3}});
    v.set("Empty", Value());
    Value back = parse(v.dump(2));
    EXPECT_EQ(back.dump(), v.dump());
    EXPECT_EQ(back.find("Name")->asString(), "O'Brien \"Racing\"\n");
    EXPECT_DOUBLE_EQ(back.find("Flow")->asNumber(), 123.45);
}

// Text that is not UTF-8 was read byte for byte (and half a surrogate pair
// from an escape became bytes that are not UTF-8), so what was read could not
// be written back as JSON. Each ill-formed piece now reads as U+FFFD.
TEST(Json, TextThatIsNotUtf8ReadsWithReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        std::string read;
    };
    const Case cases[] = {
        {"well formed", "caf\xC3\xA9 \xF0\x9F\x94\xA7", "caf\xC3\xA9 \xF0\x9F\x94\xA7"},
        {"code page 1252", "caf\xE9", "caf" + fffd},
        {"cut at the end", "x\xE2\x82", "x" + fffd},
        {"cut in the middle", "\xE2\x82y", fffd + "y"},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + fffd + "b"},
    };
    for (const Case& k : cases) EXPECT_EQ(parse("\"" + k.text + "\"").asString(), k.read) << k.what;
    EXPECT_EQ(parse(R"("\ud800x")").asString(), fffd + "x");
}

TEST(Json, ReportsWhereMalformedTextFails)
{
    try {
        parse("{\n  \"a\": [1, 2,, 3]\n}");
        FAIL() << "no error";
    } catch (const ParseError& e) {
        EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos) << e.what();
    }
    EXPECT_THROW(parse("[1, 2"), ParseError);
    EXPECT_THROW(parse("{\"a\": 1} x"), ParseError);
}

TEST(Json, NonFiniteNumbersAreWrittenAsNull)
{
    EXPECT_EQ(formatNumber(0.1), "0.1");
    EXPECT_EQ(formatNumber(1.0 / 0.0), "null");
}

// Test ID 100000 was listed as 1e+05 (the shortest form), which "db show"
// cannot take back as an ID.
TEST(Json, WholeNumbersAreNeverWrittenInExponentForm)
{
    EXPECT_EQ(formatNumber(100000), "100000");
    EXPECT_EQ(formatNumber(-3000000), "-3000000");
    EXPECT_EQ(formatNumber(2.5e6), "2500000");
    EXPECT_EQ(formatNumber(1e20), "1e+20");  // past what a double counts exactly
    EXPECT_EQ(formatNumber(0.00001), "1e-05");
}

// JSON text is UTF-8. A string that is not (a name another program stored in
// code page 1252, a cut character) is written with U+FFFD for each ill-formed
// piece, so the output stays readable; well-formed text is left as it is.
TEST(Json, TextThatIsNotUtf8IsWrittenWithReplacementCharacters)
{
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        const char* what;
        std::string text;
        std::string written;  // between the quotes
    };
    const Case cases[] = {
        {"well formed", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x94\xA7"},
        {"code page 1252", "caf\xE9", "caf" + fffd},
        {"cut at the end", "x\xE2\x82", "x" + fffd},
        {"cut in the middle", "\xE2\x82y", fffd + "y"},
        {"overlong", "\xC0\xAF", fffd + fffd},
        {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
        {"past U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
        {"stray continuation",
         "a\x80"
         "b",
         "a" + fffd + "b"},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(quote(k.text), "\"" + k.written + "\"") << k.what;
        EXPECT_EQ(parse(Value(k.text).dump()).asString(), k.written) << k.what;
    }
    // Half a surrogate pair read from an escape is no character either.
    EXPECT_EQ(parse(R"("\ud800x")").asString(), fffd + "x");
    EXPECT_EQ(parse(R"("\ud800\u0041")").asString(), fffd + "A");
    EXPECT_EQ(parse(R"("\udc00")").asString(), fffd);
    EXPECT_EQ(parse(R"("\ud83d\udd27")").asString(), "\xF0\x9F\x94\xA7");
}
