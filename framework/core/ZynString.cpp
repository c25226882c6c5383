#include "framework/core/ZynString.h"

namespace Vorn {

ZynString::ZynString(const char* text)
    : std::string(text ? text : "")
{
}

ZynString::ZynString(const char* text, size_type count)
    : std::string(text, count)
{
}

ZynString::ZynString(const std::string& bytes)
    : std::string(bytes)
{
}

ZynString::ZynString(std::string&& bytes)
    : std::string(std::move(bytes))
{
}

ZynString::ZynString(const std::wstring& text)
{
    for (wchar_t c : text)
        toUTF8(static_cast<unsigned int>(c), *this);
}

ZynString::ZynString(const wchar_t* text)
{
    if (!text)
        return;
    for (; *text; ++text)
        toUTF8(static_cast<unsigned int>(*text), *this);
}

void ZynString::toLower()
{
    for (char& c : *this)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
}

void ZynString::toUpper()
{
    for (char& c : *this)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
}

unsigned int toUTF8(unsigned int c, std::string& out)
{
    if (c <= 0x7F) {
        out.push_back(static_cast<char>(c));
    } else if (c <= 0x7FF) {
        out.push_back(static_cast<char>(0xC0 + (c >> 6)));
        out.push_back(static_cast<char>(0x80 + (c & 0x3F)));
    } else if (c <= 0xFFFF) {
        out.push_back(static_cast<char>(0xE0 + (c >> 12)));
        out.push_back(static_cast<char>(0x80 + ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 + (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
        out.push_back(static_cast<char>(0xF0 + (c >> 18)));
        out.push_back(static_cast<char>(0x80 + ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 + ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 + (c & 0x3F)));
    } else {
        out.push_back('?');
        return 0;
    }
    return 1;
}

unsigned int toUTF8(const wchar_t* text, unsigned int count, std::string& out)
{
    out.clear();
    unsigned int good = 0;
    for (unsigned int i = 0; i < count; ++i)
        good += toUTF8(static_cast<unsigned int>(text[i]), out);
    return good;
}

std::string convertString(const std::wstring& text)
{
    std::string out;
    toUTF8(text.data(), static_cast<unsigned int>(text.size()), out);
    return out;
}

unsigned int fromUTF8(const char* bytes, unsigned int length, std::wstring& out)
{
    out.clear();
    unsigned int pending = 0;
    unsigned int acc = 0;
    for (unsigned int i = 0; i < length; ++i) {
        unsigned int b = static_cast<unsigned char>(bytes[i]);
        if (b <= 0x7F) {
            if (pending)
                out.push_back(L'?');
            out.push_back(static_cast<wchar_t>(b));
            pending = 0;
        } else if (b <= 0xBF) {
            if (pending == 0) {
                out.push_back(L'?');
            } else {
                acc = (acc << 6) + (b & 0x3F);
                if (--pending == 0)
                    out.push_back(static_cast<wchar_t>(acc));
            }
        } else if (b <= 0xDF) {
            acc = b & 0x1F;
            pending = 1;
        } else if (b <= 0xEF) {
            acc = b & 0x0F;
            pending = 2;
        } else if (b <= 0xF7) {
            acc = b & 0x07;
            pending = 3;
        } else {
            out.push_back(L'?');
            pending = 0;
        }
    }
    if (pending)
        out.push_back(L'?');
    return static_cast<unsigned int>(out.size());
}

std::wstring convertWString(const std::string& text)
{
    std::wstring out;
    fromUTF8(text.data(), static_cast<unsigned int>(text.size()), out);
    return out;
}

std::ostream& operator<<(std::ostream& out, ZynString text)
{
    return out << static_cast<const std::string&>(text);
}

ZynStringIStream::ZynStringIStream(ZynString text)
    : std::istringstream(static_cast<const std::string&>(text))
{
}

void applyBackspaces(std::string& line)
{
    std::string edited;
    edited.reserve(line.size());
    for (char c : line) {
        if (c == '\b') {
            if (!edited.empty())
                edited.pop_back();
        } else {
            edited += c;
        }
    }
    line.swap(edited);
}

}
