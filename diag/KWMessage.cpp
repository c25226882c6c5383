#include "diag/KWMessage.h"

#include <boost/regex.hpp>

#include <cstdlib>
#include <iostream>
#include <sstream>

namespace {

const char* const kWords[] = {"get", "set", "bump", "sub", "getr", "setr", "subr", "asyncget"};

bool matches(const std::string& s, const char* pattern)
{
    try {
        return boost::regex_match(s, boost::regex(pattern, boost::regex::perl));
    } catch (const std::exception&) {
        std::cout << "Exception: Unable to Parse Message: " << s << "\n";
        return false;
    }
}

}

std::string FloatText(float value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

KWMessage::KWMessage(std::string text) : text(std::move(text)) {}

KWMessage::KWMessage(KWCommand command, std::string target, std::string value)
    : command(command), target(std::move(target)), stringCommandValue(std::move(value)), type(kText)
{
}

KWMessage::KWMessage(KWCommand command, std::string path, std::string object, std::string sv, std::string svType,
                     std::string value)
    : command(command), path(std::move(path)), object(std::move(object)), sv(std::move(sv)),
      svType(std::move(svType)), stringCommandValue(std::move(value)), type(kText)
{
}

KWMessage::KWMessage(KWCommand command, std::string path, std::string object, std::string sv, std::string svType,
                     float value)
    : command(command), path(std::move(path)), object(std::move(object)), sv(std::move(sv)),
      svType(std::move(svType)), value(value), type(kNumber)
{
}

std::string KWMessage::KWCommandToString(KWCommand command)
{
    const int n = static_cast<int>(command);
    return n >= 0 && n < 8 ? kWords[n] : "";
}

KWMessage::KWCommand KWMessage::StringToKWCommand(std::string word)
{
    for (int n = 0; n < 8; ++n)
        if (word == kWords[n])
            return static_cast<KWCommand>(n);
    return Invalid;
}

bool KWMessage::Parse()
{
    if (type == kText) {
        parseTarget(target);
        return isValid();
    }
    if (type != kUnparsed)
        return isValid();
    try {
        static const boost::regex pattern("([^\\s]*)\\s*\"{1}([^\"]*)\"{1}(\\s*\"{1,2}([^\"]*)\"{1,2})?[\\s\r\n]*?$",
                                          boost::regex::perl);
        boost::smatch m;
        if (!boost::regex_match(text, m, pattern)) {
            std::cout << "Unable to Parse Message: " << text << "\n";
            return isValid();
        }
        command = StringToKWCommand(m[1].str());
        target = m[2].str();
        parseTarget(target);
        stringCommandValue = m[4].matched ? m[4].str() : std::string();
        if (stringCommandValue.empty()) {
            type = kNumber;
        } else if (containsOnlyNumbers(stringCommandValue)) {
            type = kNumber;
            value = static_cast<float>(std::atof(stringCommandValue.c_str()));
        } else if (containsPercent(stringCommandValue)) {
            type = kPercent;
            value = static_cast<float>(std::atof(stringCommandValue.c_str()));
        } else {
            type = kText;
        }
    } catch (const std::exception&) {
        std::cout << "Exception: Unable to Parse Message: " << text << "\n";
    }
    return isValid();
}

void ParseSVTarget(const std::string& target, bool pathWithoutBlanks, std::string& path, std::string& object,
                   std::string& sv, std::string& svType)
{
    try {
        // The longest path that lets the rest match: object, state variable and type are
        // the last segments.
        static const boost::regex quoted("([^\"]*)\\\\([^\\\\]*)\\\\SV\\\\([^\\\\]*)\\\\?([^\\\\]?)\\s*[\r\n]*?$",
                                         boost::regex::perl);
        static const boost::regex blankless("([^\\s]*)\\\\([^\\\\]*)\\\\SV\\\\([^\\\\]*)\\\\?([^\\\\]?)\\s*[\r\n]*?$",
                                            boost::regex::perl);
        boost::smatch m;
        if (!boost::regex_match(target, m, pathWithoutBlanks ? blankless : quoted)) {
            std::cout << "Unable to parse Target: " << target << "\n";
            return;
        }
        path = m[1].str();
        object = m[2].str();
        sv = m[3].str();
        svType = m[4].str();
    } catch (const std::exception&) {
        std::cout << "Exception: Unable to Parse Message: " << target << "\n";
    }
}

void KWMessage::parseTarget(std::string newTarget)
{
    ParseSVTarget(newTarget, false, path, object, sv, svType);
}

bool KWMessage::containsOnlyNumbers(std::string s)
{
    return matches(s, "^\\s*[-0-9\\.]{1,}\\s*[\r\n]*?$");
}

bool KWMessage::containsPercent(std::string s)
{
    return matches(s, "^\\s*[-0-9\\.]{1,}%\\s*[\r\n]*?$");
}

std::string KWMessage::getPathWithEverything() const
{
    return getPathWithEverythingNoType() + (svType.empty() ? "" : "\\" + svType);
}

std::string KWMessage::getPathWithEverythingNoType() const
{
    return path + "\\" + object + "\\SV\\" + sv;
}

std::string KWMessage::getPathWithEverythingAT() const
{
    return path + "\\" + object + "\\AT\\" + sv;
}

std::string KWMessage::quotedValue() const
{
    return " \"" + stringCommandValue + "\"";
}

std::string KWMessage::toString() const
{
    std::string out = KWCommandToString(command) + " \"" + getPathWithEverything() + "\"";
    if (type == kNumber && (command == Set || command == Bump))
        out += " \"" + FloatText(value) + "\"";
    else if (type == kText)
        out += quotedValue();
    return out;
}

std::string KWMessage::toStringNoType() const
{
    std::string out = KWCommandToString(command) + " \"" + getPathWithEverythingNoType() + "\"";
    if (type == kText)
        out += quotedValue();
    return out;
}

std::string KWMessage::toStringAT() const
{
    std::string out = KWCommandToString(command) + " \"" + getPathWithEverythingAT() +
                      (svType.empty() ? "" : "\\" + svType) + "\"";
    if (type == kText)
        out += quotedValue();
    return out;
}
