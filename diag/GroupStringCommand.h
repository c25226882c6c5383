#pragma once
// One group text command: command word, group number, target (path\object\SV\name,
// optionally \type, no quotes), value and "GroupOn" or "GroupOff", separated by spaces.
// Parsed from text and written back; failures are reported on the standard output.
#include "diag/KWMessage.h"

#include <cstdint>
#include <string>

class GroupStringCommand {
public:
    explicit GroupStringCommand(std::string text);
    GroupStringCommand(KWMessage::KWCommand command, unsigned int groupId, std::string path, std::string object,
                       std::string sv, std::string svType, float value, bool groupOn);

    bool Parse();
    void parseTarget(std::string target);
    std::string toString() const;

    unsigned int getGroupId() const { return groupId; }
    KWMessage::KWCommand getCommand() const { return command; }
    float getValue() const { return value; }
    bool isGroupOn() const { return groupOn; }
    std::string getPath() const { return path; }
    std::string getObject() const { return object; }
    std::string getSv() const { return sv; }
    std::string getSvType() const { return svType; }

private:
    std::string text;
    uint32_t groupId = 0;
    KWMessage::KWCommand command = KWMessage::Invalid;
    std::string path;
    std::string object;
    std::string sv;
    std::string svType;
    float value = 0.0f;
    bool groupOn = false;
};
