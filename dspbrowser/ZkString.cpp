#include "dspbrowser/ZkString.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace Kelverstone {

namespace {

const double scaler[11] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};

// Writes the integer part of a non-negative whole number held in a double.
void appendWhole(std::string& out, double whole)
{
    if (whole <= 4294967295.0) {
        char buffer[11];
        out += String::RenderUnsignedInt(static_cast<unsigned>(whole), buffer, 1);
    } else {
        char buffer[400];
        std::snprintf(buffer, sizeof buffer, "%.0f", whole);
        out += buffer;
    }
}

std::string renderFloat(float value, unsigned digits, bool keepZeros)
{
    if (digits > 10)
        digits = 10;
    double magnitude = value;
    if (std::isnan(magnitude))
        return "nan";
    bool negative = magnitude < 0.0;
    if (negative)
        magnitude = -magnitude;
    if (std::isinf(magnitude))
        return negative ? "-inf" : "inf";

    double scaled = std::floor(magnitude * scaler[digits] + 0.5);
    if (scaled >= 9007199254740992.0) {
        // Beyond 2^53 the digits cannot be taken off one by one: print the whole number.
        char wide[400];
        std::snprintf(wide, sizeof wide, "%s%.*f", negative ? "-" : "", static_cast<int>(digits), magnitude);
        std::string out = wide;
        if (!keepZeros && digits > 0) {
            while (out.back() == '0')
                out.pop_back();
            if (out.back() == '.')
                out.pop_back();
        }
        return out;
    }
    char fraction[12];
    unsigned fractionLength = 0;
    if (digits > 0) {
        char reversed[10];
        unsigned count = 0;
        bool seenNonZero = keepZeros;
        for (unsigned i = 0; i < digits; ++i) {
            double digit = scaled - 10.0 * std::floor(scaled / 10.0);
            scaled = std::floor(scaled / 10.0);
            int d = static_cast<int>(digit);
            if (d != 0)
                seenNonZero = true;
            if (seenNonZero)
                reversed[count++] = static_cast<char>('0' + d);
        }
        if (count > 0) {
            fraction[fractionLength++] = '.';
            while (count > 0)
                fraction[fractionLength++] = reversed[--count];
        }
    }
    std::string out;
    if (negative)
        out += '-';
    appendWhole(out, scaled);
    out.append(fraction, fractionLength);
    return out;
}

}

// ---- StringVal -------------------------------------------------------------------------

String::StringVal* String::StringVal::Empty()
{
    // Kept for the whole run: strings held by static objects may still share it while
    // other statics are destroyed.
    static StringVal* empty = MakeValue("", 0);
    return empty;
}

bool String::StringVal::operator==(const StringVal& other) const
{
    return std::strcmp(text, other.text) == 0;
}

bool String::StringVal::operator==(const char* other) const
{
    return std::strcmp(text, other ? other : "") == 0;
}

String::StringVal* String::MakeValue(unsigned length)
{
    void* storage = smalloc(sizeof(StringVal), kAllocStringVal);
    StringVal* val = static_cast<StringVal*>(storage);
    new (&val->refCount) std::atomic<int>(1);
    val->text = static_cast<char*>(smalloc(length + 1, kAllocStringText));
    val->text[length] = '\0';
    val->length = length;
    return val;
}

String::StringVal* String::MakeValue(const char* text, unsigned length)
{
    StringVal* val = MakeValue(length);
    if (length)
        std::memcpy(val->text, text, length);
    return val;
}

void String::Release(StringVal* val)
{
    if (val->refCount.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        sfree(val->text, kAllocStringText);
        val->refCount.~atomic();
        sfree(val, kAllocStringVal);
    }
}

// ---- construction ----------------------------------------------------------------------

String::String() : _val(StringVal::Empty())
{
    _val->refCount.fetch_add(1, std::memory_order_relaxed);
}

String::String(const String& other) : _val(other._val)
{
    _val->refCount.fetch_add(1, std::memory_order_relaxed);
}

String& String::operator=(const String& other)
{
    other._val->refCount.fetch_add(1, std::memory_order_relaxed);
    StringVal* old = _val;
    _val = other._val;
    Release(old);
    return *this;
}

String::~String()
{
    Release(_val);
}

String::String(const char* text)
{
    if (!text)
        text = "";
    _val = MakeValue(text, static_cast<unsigned>(std::strlen(text)));
}

String::String(const char* text, unsigned int n) : _val(MakeValue(text, n)) {}

String::String(const String& a, const String& b) : String(a.c_str(), b.c_str()) {}
String::String(const String& a, const char* b) : String(a.c_str(), b) {}
String::String(const char* a, const String& b) : String(a, b.c_str()) {}

String::String(const char* a, const char* b)
{
    if (!a)
        a = "";
    if (!b)
        b = "";
    unsigned la = static_cast<unsigned>(std::strlen(a));
    unsigned lb = static_cast<unsigned>(std::strlen(b));
    _val = MakeValue(la + lb);
    std::memcpy(_val->text, a, la);
    std::memcpy(_val->text + la, b, lb);
}

String::String(const String& a, const String& b, const String& c)
{
    unsigned la = static_cast<unsigned>(std::strlen(a.c_str()));
    unsigned lb = static_cast<unsigned>(std::strlen(b.c_str()));
    unsigned lc = static_cast<unsigned>(std::strlen(c.c_str()));
    _val = MakeValue(la + lb + lc);
    std::memcpy(_val->text, a.c_str(), la);
    std::memcpy(_val->text + la, b.c_str(), lb);
    std::memcpy(_val->text + la + lb, c.c_str(), lc);
}

namespace {
template <class Range>
String::StringVal* joinRange(const Range& pieces, const String& separator, String::StringVal* (*make)(const char*, unsigned))
{
    std::string joined;
    bool first = true;
    for (const String& piece : pieces) {
        if (!first)
            joined += separator.c_str();
        joined += piece.c_str();
        first = false;
    }
    return make(joined.data(), static_cast<unsigned>(joined.size()));
}
}

String::String(const std::vector<String>& pieces, const String& separator)
{
    if (pieces.empty()) {
        _val = StringVal::Empty();
        _val->refCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    _val = joinRange(pieces, separator, &String::MakeValue);
}

String::String(const SinglyLinkedList<String>& pieces, const String& separator)
{
    if (pieces.Count() == 0) {
        _val = StringVal::Empty();
        _val->refCount.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    _val = joinRange(pieces.ToVector(), separator, &String::MakeValue);
}

String::String(float value)
{
    std::string text = renderFloat(value, 10, false);
    _val = MakeValue(text.data(), static_cast<unsigned>(text.size()));
}

String::String(float value, unsigned int digits)
{
    std::string text = renderFloat(value, digits, true);
    _val = MakeValue(text.data(), static_cast<unsigned>(text.size()));
}

String::String(int value, unsigned int minDigits)
{
    char buffer[12];
    unsigned magnitude = value < 0 ? 0u - static_cast<unsigned>(value) : static_cast<unsigned>(value);
    char digits[11];
    const char* rendered = RenderUnsignedInt(magnitude, digits, minDigits);
    int n = std::snprintf(buffer, sizeof buffer, "%s%s", value < 0 ? "-" : "", rendered);
    _val = MakeValue(buffer, static_cast<unsigned>(n));
}

String::String(unsigned int value, unsigned int minDigits)
{
    char digits[11];
    const char* rendered = RenderUnsignedInt(value, digits, minDigits);
    _val = MakeValue(rendered, static_cast<unsigned>(std::strlen(rendered)));
}

char* String::RenderUnsignedInt(unsigned int value, char (&buffer)[11], unsigned int minDigits)
{
    if (minDigits > 10)
        minDigits = 10;
    unsigned pos = 10;
    buffer[pos] = '\0';
    unsigned written = 0;
    while (value != 0) {
        buffer[--pos] = static_cast<char>('0' + value % 10);
        value /= 10;
        ++written;
    }
    while (written < minDigits) {
        buffer[--pos] = '0';
        ++written;
    }
    return buffer + pos;
}

// ---- reading ---------------------------------------------------------------------------

unsigned String::find(char c) const
{
    for (unsigned i = 0; i < _val->length; ++i)
        if (_val->text[i] == c)
            return i;
    return npos;
}

unsigned String::rfind(char c) const
{
    for (unsigned i = _val->length; i > 0; --i)
        if (_val->text[i - 1] == c)
            return i - 1;
    return npos;
}

unsigned String::find(const String& needle, unsigned int start) const
{
    unsigned len = _val->length;
    unsigned n = needle.length();
    if (start >= len || len - start < n)
        return npos;
    for (unsigned i = start; i + n <= len; ++i)
        if (std::memcmp(_val->text + i, needle.c_str(), n) == 0)
            return i;
    return npos;
}

String String::substr(unsigned int pos) const
{
    if (pos > _val->length)
        pos = _val->length;
    return String(_val->text + pos, _val->length - pos);
}

String String::substr(unsigned int pos, unsigned int n) const
{
    if (pos > _val->length)
        pos = _val->length;
    if (n > _val->length - pos)
        n = _val->length - pos;
    return String(_val->text + pos, n);
}

void String::Split(const String& separator, SinglyLinkedList<String>& pieces) const
{
    pieces.Clear();
    if (separator.empty()) {
        pieces.PushFront(*this);
        return;
    }
    unsigned position = 0;
    for (;;) {
        unsigned found = find(separator, position);
        if (found == npos) {
            pieces.PushFront(substr(position));
            break;
        }
        pieces.PushFront(substr(position, found - position));
        position = found + separator.length();
        if (position == _val->length) {
            pieces.PushFront(String());
            break;
        }
    }
    pieces.Reverse();
}

const String& String::IllegalNameCharacters()
{
    static const String* illegal = new String("/*<>&$#{}");
    return *illegal;
}

bool String::IsLegalName() const
{
    if (_val->length < 1 || _val->length > 63)
        return false;
    const String& illegal = IllegalNameCharacters();
    for (unsigned i = 0; i < _val->length; ++i)
        if (illegal.find(_val->text[i]) != npos)
            return false;
    return true;
}

bool String::IsLegalUnits() const
{
    return _val->length < 64;
}

bool String::operator<(const String& other) const
{
    return std::strcmp(c_str(), other.c_str()) < 0;
}

bool String::operator==(const String& other) const
{
    return _val == other._val || *_val == *other._val;
}

bool String::operator==(const char* other) const
{
    return *_val == other;
}

bool operator==(const char* text, const String& string)
{
    return string == text;
}

std::ostream& operator<<(std::ostream& out, const String& string)
{
    return out << string.c_str();
}

}
