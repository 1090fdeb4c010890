#pragma once
// A small JSON value with a parser and a writer (standard library only).
// Objects keep their members in insertion order so output is stable and
// reads like the documented forms. Numbers are written in the shortest form
// that reads back to the same double.
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace brantel::json {

struct ParseError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class Value;
using Array = std::vector<Value>;
using Object = std::vector<std::pair<std::string, Value>>;

class Value {
public:
// GCC's -Wshadow takes the scoped enumerators Kind::Array and Kind::Object for
// new declarations of the aliases above; they cannot be confused in use.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wshadow"
    enum class Kind { Null, Bool, Number, String, Array, Object };
#pragma GCC diagnostic pop

    Value() = default;  // null
    Value(std::nullptr_t) {}
    Value(bool b) : data_(b) {}
    Value(int n) : data_(double(n)) {}
    Value(long n) : data_(double(n)) {}
    Value(long long n) : data_(double(n)) {}
    Value(unsigned n) : data_(double(n)) {}
    Value(float n) : data_(double(n)) {}
    Value(double n) : data_(n) {}
    Value(const char* s) : data_(std::string(s)) {}
    Value(std::string s) : data_(std::move(s)) {}
    Value(Array a) : data_(std::make_shared<Array>(std::move(a))) {}
    Value(Object o) : data_(std::make_shared<Object>(std::move(o))) {}

    static Value array() { return Value(Array{}); }
    static Value object() { return Value(Object{}); }

    Kind kind() const;
    bool isNull() const { return kind() == Kind::Null; }
    bool isBool() const { return kind() == Kind::Bool; }
    bool isNumber() const { return kind() == Kind::Number; }
    bool isString() const { return kind() == Kind::String; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isObject() const { return kind() == Kind::Object; }

    bool asBool() const;  // std::runtime_error on a wrong kind
    double asNumber() const;
    const std::string& asString() const;
    const Array& asArray() const;
    Array& asArray();
    const Object& asObject() const;
    Object& asObject();

    // Object access. find() returns nullptr when absent; set() replaces or appends.
    const Value* find(const std::string& key) const;
    Value& set(const std::string& key, Value v);
    // Array append.
    Value& push(Value v);

    std::string dump(int indent = -1) const;  // indent < 0: one line

private:
    std::variant<std::nullptr_t, bool, double, std::string, std::shared_ptr<Array>, std::shared_ptr<Object>> data_ =
        nullptr;
};

Value parse(const std::string& text);     // ParseError with line and column
std::string formatNumber(double v);       // shortest round-trip text; NaN/inf become null
std::string quote(const std::string& s);  // JSON string literal

}  // namespace brantel::json
