/*
 * Holds a JSON value as a tagged variant and converts it to and from text. The accessors check the
 * kind and throw std::runtime_error on a mismatch. Objects are sequences of key/value pairs, so
 * member order survives a parse followed by a dump. Writing goes through dumpTo, which uses quote
 * and formatNumber for the leaves; reading goes through a recursive-descent Parser that walks one
 * string with a single cursor and throws ParseError with a line and column. Both directions
 * replace ill-formed UTF-8 with U+FFFD using the same check, utf8At.
 */
#include "platform/Json.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace brantel::json {

Value::Kind Value::kind() const
{
    // The order of the variant's alternatives fixes this mapping: null, bool, double, string, then
    // the array and object holders that the accessors below dereference.
    switch (data_.index()) {
    case 0: return Kind::Null;
    case 1: return Kind::Bool;
    case 2: return Kind::Number;
    case 3: return Kind::String;
    case 4: return Kind::Array;
    default: return Kind::Object;
    }
}

static std::runtime_error wrongKind(const char* want)
{
    return std::runtime_error(std::string("JSON value is not ") + want);
}

bool Value::asBool() const
{
    if (!isBool()) throw wrongKind("a boolean");
    return std::get<bool>(data_);
}
double Value::asNumber() const
{
    if (!isNumber()) throw wrongKind("a number");
    return std::get<double>(data_);
}
const std::string& Value::asString() const
{
    if (!isString()) throw wrongKind("a string");
    return std::get<std::string>(data_);
}
const Array& Value::asArray() const
{
    if (!isArray()) throw wrongKind("an array");
    return *std::get<4>(data_);
}
Array& Value::asArray()
{
    if (!isArray()) throw wrongKind("an array");
    return *std::get<4>(data_);
}
const Object& Value::asObject() const
{
    if (!isObject()) throw wrongKind("an object");
    return *std::get<5>(data_);
}
Object& Value::asObject()
{
    if (!isObject()) throw wrongKind("an object");
    return *std::get<5>(data_);
}

// Linear search; a non-object gives null rather than a throw, so callers can probe any value
// without checking its kind first.
const Value* Value::find(const std::string& key) const
{
    if (!isObject()) return nullptr;
    for (const auto& [k, v] : asObject())
        if (k == key) return &v;
    return nullptr;
}

// An existing key is overwritten where it stands, which keeps member order; a new key goes at the
// end. Throws when this value is not an object.
Value& Value::set(const std::string& key, Value v)
{
    auto& o = asObject();
    for (auto& [k, existing] : o)
        if (k == key) {
            existing = std::move(v);
            return existing;
        }
    o.emplace_back(key, std::move(v));
    return o.back().second;
}

// Throws when this value is not an array.
Value& Value::push(Value v)
{
    auto& a = asArray();
    a.push_back(std::move(v));
    return a.back();
}

std::string formatNumber(double v)
{
    // NaN and the infinities have no JSON form and are written as null; -0 compares equal to 0 and
    // prints as 0.
    if (!std::isfinite(v)) return "null";
    if (v == 0) return "0";
    char buf[64];
    // Whole numbers as whole numbers: the shortest form of 100000 is
    // "1e+05", which a test ID must never look like.
    if (std::fabs(v) < 9007199254740992.0 && v == std::trunc(v)) {
        // Below 2^53 every whole double converts to long long exactly.
        auto res = std::to_chars(buf, buf + sizeof buf, (long long)v);
        return std::string(buf, res.ptr);
    }
    // Fractions, and magnitudes of 2^53 and up, take the shortest form that reads back as the same
    // double: 2.5 gives "2.5" and 1e20 gives "1e+20".
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}

namespace {

// Bytes of the well-formed UTF-8 character at s[i], or 0 when none starts
// there; `bad` is then the length of the ill-formed piece (the lead byte and
// the continuation bytes that fit it), which stands for one U+FFFD.
size_t utf8At(const std::string& s, size_t i, size_t& bad)
{
    const auto c = static_cast<unsigned char>(s[i]);
    bad = 1;
    if (c < 0x80) return 1;
    size_t len = 0;
    // lo and hi bound only the first continuation byte; the later ones take the full 0x80 to 0xBF
    // range.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) len = 2;
    else if (c == 0xE0) len = 3, lo = 0xA0;  // no overlong forms
    else if (c == 0xED) len = 3, hi = 0x9F;  // no surrogates
    else if (c >= 0xE1 && c <= 0xEF) len = 3;
    else if (c == 0xF0) len = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) len = 4;
    else if (c == 0xF4) len = 4, hi = 0x8F;  // nothing past U+10FFFF
    else return 0;
    // Example: E2 82 at the end of the text passes one continuation byte, so bad becomes 2 and
    // both bytes turn into a single U+FFFD.
    for (size_t k = 1; k < len; ++k) {
        if (i + k >= s.size()) return 0;
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return 0;
        bad = k + 1;
    }
    return len;
}

}  // namespace

std::string quote(const std::string& s)
{
    std::string out = "\"";
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // Text that is not UTF-8 (a name stored by another program) would
            // make the whole output unreadable: each ill-formed piece becomes
            // U+FFFD, the replacement character.
            size_t bad = 1;
            const size_t n = utf8At(s, i, bad);
            if (n) {
                out.append(s, i, n);
                i += n;
            } else {
                out += "\xEF\xBF\xBD";
                // bad is at least 1, so the loop always moves on.
                i += bad;
            }
            continue;
        }
        ++i;
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += char(c);
            }
        }
    }
    return out + "\"";
}

static void dumpTo(const Value& v, std::string& out, int indent, int depth)
{
    // A negative indent keeps everything on one line; otherwise a break is a newline plus indent
    // spaces per nesting level.
    auto newline = [&](int d) {
        if (indent < 0) return;
        out += '\n';
        out.append(size_t(indent * d), ' ');
    };
    switch (v.kind()) {
    case Value::Kind::Null: out += "null"; break;
    case Value::Kind::Bool: out += v.asBool() ? "true" : "false"; break;
    case Value::Kind::Number: out += formatNumber(v.asNumber()); break;
    case Value::Kind::String: out += quote(v.asString()); break;
    case Value::Kind::Array: {
        const auto& a = v.asArray();
        out += '[';
        // Arrays of plain numbers stay on one line even when indenting.
        bool flat = true;
        // Any element that is not an array or object keeps the array flat, strings and booleans
        // included, so ["a", true] also stays on one line.
        for (const auto& e : a)
            if (e.isArray() || e.isObject()) {
                flat = false;
                break;
            }
        for (size_t i = 0; i < a.size(); ++i) {
            // Example with indent 2: [1,[2]] prints as "[", then a line "  1,", then a line "
            // [2]" with the inner array flat, then "]".
            if (i) out += flat || indent < 0 ? ", " : ",";
            if (!flat) newline(depth + 1);
            dumpTo(a[i], out, indent, depth + 1);
        }
        // An empty array prints as [] with no line break.
        if (!flat && !a.empty()) newline(depth);
        out += ']';
        break;
    }
    case Value::Kind::Object: {
        const auto& o = v.asObject();
        out += '{';
        for (size_t i = 0; i < o.size(); ++i) {
            // Objects break before every member when indenting; compact output gives {"a": 1, "b":
            // 2}.
            if (i) out += indent < 0 ? ", " : ",";
            newline(depth + 1);
            out += quote(o[i].first);
            out += ": ";
            dumpTo(o[i].second, out, indent, depth + 1);
        }
        if (!o.empty()) newline(depth);
        out += '}';
        break;
    }
    }
}

std::string Value::dump(int indent) const
{
    std::string out;
    dumpTo(*this, out, indent, 0);
    return out;
}

namespace {
class Parser {
public:
    // Keeps a reference to the text, so the text must outlive the parser; parse() uses the parser
    // within one call.
    explicit Parser(const std::string& t) : s(t) {}

    Value document()
    {
        Value v = value(0);
        ws();
        // Only whitespace may follow the value, so "1 2" fails here.
        if (p != s.size()) fail("unexpected text after the value");
        return v;
    }

private:
    const std::string& s;
    size_t p = 0;

    [[noreturn]] void fail(const std::string& what)
    {
        // Line and column are counted from the start of the text up to the cursor, one column per
        // byte.
        size_t line = 1, col = 1;
        for (size_t i = 0; i < p && i < s.size(); ++i) {
            if (s[i] == '\n') {
                ++line;
                col = 1;
            } else ++col;
        }
        throw ParseError("JSON error at line " + std::to_string(line) + ", column " + std::to_string(col) + ": " +
                         what);
    }
    void ws()
    {
        while (p < s.size() && (s[p] == ' ' || s[p] == '\t' || s[p] == '\n' || s[p] == '\r')) ++p;
    }
    bool lit(const char* word)
    {
        size_t n = std::char_traits<char>::length(word);
        if (s.compare(p, n, word) == 0) {
            p += n;
            return true;
        }
        return false;
    }
    Value value(int depth)
    {
        // Depth grows by one per nested array or object, so the recursion stops at about 200
        // levels.
        if (depth > 200) fail("nesting too deep");
        ws();
        if (p >= s.size()) fail("unexpected end of text");
        char c = s[p];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return Value(string());
        // Keywords are matched before numbers; a partial keyword such as "nul" falls through to
        // the unexpected-character error.
        if (lit("true")) return Value(true);
        if (lit("false")) return Value(false);
        if (lit("null")) return Value();
        if (c == '-' || (c >= '0' && c <= '9')) return Value(number());
        fail(std::string("unexpected character '") + c + "'");
    }
    double number()
    {
        size_t start = p;
        if (s[p] == '-') ++p;
        // The scan takes any run of number characters, and from_chars must then consume all of it.
        // So "1.2.3" fails, and so does the out-of-range "1e999"; the cursor goes back to the
        // number's start for the message.
        while (p < s.size() && (isdigit((unsigned char)s[p]) || s[p] == '.' || s[p] == 'e' || s[p] == 'E' ||
                                s[p] == '+' || s[p] == '-'))
            ++p;
        double v = 0;
        auto res = std::from_chars(s.data() + start, s.data() + p, v);
        if (res.ec != std::errc() || res.ptr != s.data() + p) {
            p = start;
            fail("malformed number");
        }
        return v;
    }
    // Encodes one code point; the largest that reaches it is what a surrogate pair forms, at most
    // 0x10FFFF.
    static void utf8(std::string& out, unsigned cp)
    {
        if (cp < 0x80) out += char(cp);
        else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    unsigned hex4()
    {
        // Needs four characters left; p ends just past them.
        if (p + 4 > s.size()) fail("short \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            char c = s[p++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= unsigned(c - '0');
            else if (c >= 'a' && c <= 'f') v |= unsigned(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= unsigned(c - 'A' + 10);
            else fail("bad \\u escape");
        }
        return v;
    }
    std::string string()
    {
        ++p;  // opening quote
        std::string out;
        while (true) {
            if (p >= s.size()) fail("unterminated string");
            char c = s[p++];
            if (c == '"') break;
            if ((unsigned char)c < 0x20) fail("control character in string");
            if ((unsigned char)c >= 0x80) {
                // JSON text is UTF-8: each ill-formed piece of a text that is
                // not reads as U+FFFD, as the writer would write it.
                size_t bad = 1;
                // p already stands past the lead byte, hence p - 1 here and the minus one when
                // moving on.
                const size_t n = utf8At(s, p - 1, bad);
                if (n) out.append(s, p - 1, n);
                else out += "\xEF\xBF\xBD";
                p += (n ? n : bad) - 1;
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p >= s.size()) fail("unterminated string");
            char e = s[p++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned cp = hex4();
                if (cp >= 0xD800 && cp < 0xDC00 && p + 1 < s.size() && s[p] == '\\' && s[p + 1] == 'u') {
                    const size_t second = p;
                    p += 2;
                    const unsigned lo = hex4();
                    if (lo >= 0xDC00 && lo < 0xE000) {
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                    } else {
                        // The second escape is not a low surrogate, so the high half becomes
                        // U+FFFD and the cursor goes back so the second escape is read as a
                        // character of its own.
                        p = second;  // read on its own next
                        cp = 0xFFFD;
                    }
                } else if (cp >= 0xD800 && cp < 0xE000) {
                    cp = 0xFFFD;  // half a pair is no character
                }
                utf8(out, cp);
                break;
            }
            default: fail("bad escape");
            }
        }
        return out;
    }
    Value array(int depth)
    {
        ++p;
        Value v = Value::array();
        ws();
        // The empty array is handled first so the loop always expects a value; a trailing comma,
        // as in [1,], then fails at the ']'.
        if (p < s.size() && s[p] == ']') {
            ++p;
            return v;
        }
        while (true) {
            v.push(value(depth + 1));
            ws();
            if (p < s.size() && s[p] == ',') {
                ++p;
                continue;
            }
            if (p < s.size() && s[p] == ']') {
                ++p;
                return v;
            }
            fail("expected ',' or ']'");
        }
    }
    Value object(int depth)
    {
        ++p;
        Value v = Value::object();
        ws();
        if (p < s.size() && s[p] == '}') {
            ++p;
            return v;
        }
        while (true) {
            ws();
            // A trailing comma, as in {"a":1,}, fails here.
            if (p >= s.size() || s[p] != '"') fail("expected a member name");
            std::string key = string();
            ws();
            if (p >= s.size() || s[p] != ':') fail("expected ':'");
            ++p;
            // Through set, a repeated name keeps its first position and the last value given for
            // it.
            v.set(key, value(depth + 1));
            ws();
            if (p < s.size() && s[p] == ',') {
                ++p;
                continue;
            }
            if (p < s.size() && s[p] == '}') {
                ++p;
                return v;
            }
            fail("expected ',' or '}'");
        }
    }
};
}  // namespace

// A fresh parser for each call; throws ParseError on any syntax error.
Value parse(const std::string& text) { return Parser(text).document(); }

}  // namespace brantel::json
