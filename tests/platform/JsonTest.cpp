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
