#pragma once
// One text command that reads or changes a state variable: a command word, a double-
// quoted target (path\object\SV\name, optionally \type) and an optional quoted value;
// parsed from text and written back in three forms. Parse failures are reported on the
// standard output; nothing throws.
#include <string>

class KWMessage {
public:
    enum KWCommand { Get = 0, Set = 1, Bump = 2, Sub = 3, GetR = 4, SetR = 5, SubR = 6, AsyncGet = 7, Invalid = 8 };
    // Message kinds.
    enum { kNumber = 0, kText = 1, kPercent = 2, kUnparsed = 3 };

    explicit KWMessage(std::string text);
    KWMessage(KWCommand command, std::string target, std::string value);
    KWMessage(KWCommand command, std::string path, std::string object, std::string sv, std::string svType,
              std::string value);
    KWMessage(KWCommand command, std::string path, std::string object, std::string sv, std::string svType,
              float value);
    virtual ~KWMessage() = default;

    bool Parse();
    void parseTarget(std::string target);
    static bool containsOnlyNumbers(std::string s);
    static bool containsPercent(std::string s);

    std::string getPathWithEverything() const;
    std::string getPathWithEverythingNoType() const;
    std::string getPathWithEverythingAT() const;
    virtual std::string toString() const;
    virtual std::string toStringNoType() const;
    virtual std::string toStringAT() const;

    static std::string KWCommandToString(KWCommand command);
    static KWCommand StringToKWCommand(std::string word);

    KWCommand getCommand() const { return command; }
    float getValue() const { return value; }
    int getType() const { return type; }
    std::string getPath() const { return path; }
    std::string getObject() const { return object; }
    std::string getSV() const { return sv; }
    std::string getSVType() const { return svType; }
    std::string getTarget() const { return target; }
    std::string getStringCommandValue() const { return stringCommandValue; }
    bool isValid() const { return command != Invalid; }

private:
    std::string quotedValue() const;

    KWCommand command = Invalid;
    std::string path;
    std::string object;
    std::string sv;
    std::string svType;
    float value = 0.0f;
    std::string text;
    std::string target;
    std::string stringCommandValue;
    int type = kUnparsed;
};

// Splits a state-variable target, path\object\SV\name and optionally \type, into its
// parts (a path without blanks when `pathWithoutBlanks`, else without double quotes).
// A target that does not match is reported on the standard output; the parts then keep
// their values.
void ParseSVTarget(const std::string& target, bool pathWithoutBlanks, std::string& path, std::string& object,
                   std::string& sv, std::string& svType);

// A float as an output stream writes it by default (six significant digits).
std::string FloatText(float value);
