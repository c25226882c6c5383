#include "diag/GroupStringCommand.h"

#include <boost/regex.hpp>

#include <cstdlib>
#include <iostream>

GroupStringCommand::GroupStringCommand(std::string text) : text(std::move(text)) {}

GroupStringCommand::GroupStringCommand(KWMessage::KWCommand command, unsigned int groupId, std::string path,
                                       std::string object, std::string sv, std::string svType, float value,
                                       bool groupOn)
    : groupId(groupId), command(command), path(std::move(path)), object(std::move(object)), sv(std::move(sv)),
      svType(std::move(svType)), value(value), groupOn(groupOn)
{
}

bool GroupStringCommand::Parse()
{
    if (text.empty())
        return true;
    try {
        static const boost::regex pattern(
            "([a-zA-Z]*)\\s*?([0-9]*)\\s*?([^\\s]*)\\s*?([-0-9\\.]*)\\s*?([a-zA-Z]*)", boost::regex::perl);
        boost::smatch m;
        if (!boost::regex_match(text, m, pattern)) {
            std::cout << "Unable to Parse Message: " << text << "\n";
            return false;
        }
        command = KWMessage::StringToKWCommand(m[1].str());
        groupId = static_cast<uint32_t>(std::atoi(m[2].str().c_str()));
        parseTarget(m[3].str());
        value = static_cast<float>(std::atof(m[4].str().c_str()));
        const std::string on = m[5].str();
        if (on == "GroupOn")
            groupOn = true;
        else if (on == "GroupOff")
            groupOn = false;
        return true;
    } catch (const std::exception&) {
        std::cout << "Exception: Unable to Parse Message: " << text << "\n";
        return false;
    }
}

void GroupStringCommand::parseTarget(std::string target)
{
    ParseSVTarget(target, true, path, object, sv, svType);
}

std::string GroupStringCommand::toString() const
{
    std::string target = path + "\\" + object + "\\SV\\" + sv + (svType.empty() ? "" : "\\" + svType);
    return KWMessage::KWCommandToString(command) + " " + std::to_string(groupId) + " " + target + " " +
           FloatText(value) + " " + (groupOn ? "GroupOn" : "GroupOff");
}
