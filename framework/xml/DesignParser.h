#pragma once
// Design files: each "Device" element becomes one configuration with its virtual-device
// instances, their object instances, start values, permissions, device-abstraction
// properties and wires; "RecallTable" fills the recall table; classes defined inline are
// registered on the way. Also the scene document, which replaces a live device's scenes,
// and the static-route document, which yields a list of IP texts; both are read whole
// into a temporary first and take effect only when the whole document was read.
#include "framework/core/Address.h"
#include "framework/core/ZynString.h"
#include "framework/xml/Parser.h"

#include <list>
#include <string>
#include <vector>

namespace Vorn {

class CPOParser;
class ConfigObjectInstance;
class Configuration;
class Device;
class RecallTable;
class ZynObjectSettings;

class CDesignParser : public CParser {
public:
    // Keeps the processing-object parser (not owned); it must outlive this parser.
    explicit CDesignParser(CPOParser& poParser);
    ~CDesignParser() override = default;

    // Loads the design file (a unit path, through the platform root; the document is named
    // by the path) and appends its configurations; the recall table read with it is
    // discarded, or filled into the caller's.
    void vParseFile(const std::string& path, std::list<Configuration>& configurations) const;
    void vParseFile(const std::string& path, std::list<Configuration>& configurations,
                    RecallTable& recallTable) const;
    // The same for a design given as text (an unnamed document).
    void vParseString(const std::string& text, std::list<Configuration>& configurations) const;
    void vParseString(const std::string& text, std::list<Configuration>& configurations,
                      RecallTable& recallTable) const;
    // Reads the "Design" element: version 1, then inline classes, devices and recall
    // tables in document order. A failing "Device" stays appended, filled up to the failure.
    virtual void vParse(std::list<Configuration>& configurations, RecallTable& recallTable,
                        ticpp::Document& document) const;
    // Clears the table, then replaces each listed recall number's node list.
    void vParseRecallTable(const ticpp::Element& element, RecallTable& recallTable) const;
    // Reads the text's first "ProcessingObjectInstance" into a child of the instance (VD id
    // 0). The used object addresses of the last device are kept and checked.
    void vParseObjectString(const std::string& text, ConfigObjectInstance& instance) const;

    // One "Device": the working lists are emptied, then every "VirtualDeviceInstance" is
    // read into the configuration. Errors of the XML library come out with the VD
    // element's location line; the others pass unchanged.
    void vParseDevice(const ticpp::Element& element, Configuration& configuration) const;
    // One "ProcessingObjectInstance" and its subtree appended to the parent; every failure
    // comes out as VornException with the element's location line.
    void vParseChildPO(const ticpp::Element& element, unsigned char vdId, ConfigObjectInstance& parent) const;
    // The "User" children: object-level masks and per-state-variable masks.
    static void vParsePermissions(const ticpp::Element& element, ConfigObjectInstance& instance);
    // The "DeviceAbstraction" children's property tables, then the "Param" children's.
    static void vParseDAProperties(const ticpp::Element& element, ZynObjectSettings& settings);
    // State-variable and attribute start values of the element.
    static void vParseObjectSettings(const ticpp::Element& element, ZynObjectSettings& settings);
    // The body of an instance element: start values, attribute values, device-abstraction
    // property tables and named properties.
    static void vParseInstanceBody(const ticpp::Element& element, ZynObjectSettings& settings);
    // The mask of the permission letters R (0x1), W (0x2), g (0x10000) and s (0x20000)
    // found anywhere in the text.
    static unsigned int permissionMask(const std::string& text);

    // Replaces the device's scenes with those of the document. Virtual devices, objects
    // and state variables named there must exist (looked up as the administrator, names
    // matched exactly); every value is kept as the document's text. Any failure leaves
    // the device's scenes as they were.
    void vParseScenes(const std::string& text, Device& device) const;
    // Replaces the list with the document's "Route" IP texts, in document order; any
    // failure leaves the list as it was.
    void vParseStaticRoutes(const std::string& text, std::vector<ZynString>& routes) const;

protected:
    // Throws VornException "XML parser error in NAME: WHAT xml version mismatch, ..." when
    // the version is not 1.
    static void checkVersion(const ticpp::Document& document, const ticpp::Element& root, const char* what);

    CPOParser& poParser;
    // Working lists of the device being read: VD ids and object addresses already used.
    mutable std::vector<unsigned char> usedVDIds;
    mutable std::vector<LocalObjectAddress> usedObjectAddresses;
};

}
