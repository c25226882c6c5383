#pragma once
// Device-abstraction class files: one file declares one kind of DSP block, its typed
// parameters, its audio ports and its fixed properties, and becomes a new
// DeviceAbstractionInterface for the device-abstraction factory.
#include "framework/objects/DeviceAbstractionInterface.h"
#include "framework/xml/Parser.h"

#include <string>
#include <vector>

namespace Vorn {

class DAParser : public CParser {
public:
    // Flag bits set from a class file.
    static constexpr unsigned int FLAG_SENSOR = 0x01;
    static constexpr unsigned int FLAG_IN_PORT = 0x10;
    static constexpr unsigned int FLAG_OUT_PORT = 0x20;
    static constexpr unsigned int PORT_TYPE_AUDIO = 1;
    // The largest "Type" and parameter "ID": the parameter id is Type * 65536 + ID, so
    // both halves must fit 16 bits or two parameters (or two interfaces) could collide.
    static constexpr unsigned int MAX_TYPE = 0xFFFF;
    static constexpr unsigned int MAX_PARAMETER_ID = 0xFFFF;

    DAParser() = default;
    ~DAParser() override = default;

    // Loads the file (a unit path; it goes through the platform root) and builds its
    // interface. The caller owns the result. Every error propagates unchanged.
    DeviceAbstractionInterface* pParseDefinitionFile(const std::string& path) const;
    // Builds the interface of a loaded document.
    DeviceAbstractionInterface* pParseDefinitionFile(const ticpp::Document& document) const;
    // Builds the interface of a class file given as text; every standard exception comes
    // out as VornException with the same text.
    DeviceAbstractionInterface* vParseDefinitionData(const std::string& text) const;

private:
    template <typename T>
    void vParseParameterSection(const ticpp::Element& root, const char* tag,
                                DeviceAbstractionInterface& interface) const;
    template <typename T>
    void vParseIOSection(const ticpp::Element& root, const char* tag, DeviceAbstractionInterface& interface,
                         bool input) const;
};

// The class files of a folder (a unit path): its own entries whose names end in exactly
// ".xml", as unit paths sorted by name, so loading never depends on the order in which
// the file system lists them. A missing folder gives an empty list.
std::vector<std::string> listClassFiles(const std::string& folder);

}
