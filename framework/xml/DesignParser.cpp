#include "framework/xml/DesignParser.h"

#include "framework/config/Configuration.h"
#include "framework/config/RecallTable.h"
#include "framework/objects/Device.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/xml/AttributeParser.h"
#include "framework/xml/POParser.h"
#include "framework/xml/SVParser.h"
#include "framework/xml/SceneDocument.h"

#include <algorithm>
#include <memory>

namespace Vorn {

namespace {

// An element that must hold at least one child element: the XML library's error otherwise.
void requireChild(const ticpp::Element& element)
{
    element.FirstChildElement(true);
}

// The fixed properties of the element's property children, gathered on a temporary member.
PropertyTable propertyChildren(const ticpp::Element& element)
{
    std::unique_ptr<StructureMember> temporary(classTreeBuilder().createIf());
    CParser::vParsePropertyInstances(element, *temporary);
    PropertyTable table;
    temporary->getProperties(table);
    return table;
}

}

CDesignParser::CDesignParser(CPOParser& poParser)
    : poParser(poParser)
{
}

void CDesignParser::checkVersion(const ticpp::Document& document, const ticpp::Element& root, const char* what)
{
    unsigned int version = 0;
    root.GetAttribute("Version", &version);
    if (version != 1)
        throw VornException("XML parser error in " + document.Value() + ": " + what
                            + " xml version mismatch, provided: " + std::to_string(version) + " expected: 1\n");
}

void CDesignParser::vParseScenes(const std::string& text, Device& device) const
{
    ticpp::Document document;
    document.Parse(text);
    const ticpp::Element root = document.FirstChildElement("Scenes");
    checkVersion(document, root, "Scene");
    requireChild(root);

    std::map<unsigned short, Scene> scenes = readSceneDocument(root, device);
    device.getScenes().swap(scenes);
}

void CDesignParser::vParseStaticRoutes(const std::string& text, std::vector<ZynString>& routes) const
{
    ticpp::Document document;
    document.Parse(text);
    const ticpp::Element root = document.FirstChildElement("StaticRoutes");
    checkVersion(document, root, "StaticRoutes");
    requireChild(root);
    std::vector<ZynString> read;
    for (ticpp::Element route = root.FirstChildElement("Route", false); route;
         route = route.NextSiblingElement("Route", false)) {
        ZynString ip;
        route.GetAttribute("IP", &ip);
        read.push_back(ip);
    }
    routes.swap(read);
}

void CDesignParser::vParseFile(const std::string& path, std::list<Configuration>& configurations) const
{
    RecallTable discarded;
    vParseFile(path, configurations, discarded);
}

void CDesignParser::vParseFile(const std::string& path, std::list<Configuration>& configurations,
                               RecallTable& recallTable) const
{
    ticpp::Document document(path);
    document.LoadFile();
    vParse(configurations, recallTable, document);
}

void CDesignParser::vParseString(const std::string& text, std::list<Configuration>& configurations) const
{
    RecallTable discarded;
    vParseString(text, configurations, discarded);
}

void CDesignParser::vParseString(const std::string& text, std::list<Configuration>& configurations,
                                 RecallTable& recallTable) const
{
    ticpp::Document document;
    document.Parse(text);
    vParse(configurations, recallTable, document);
}

void CDesignParser::vParse(std::list<Configuration>& configurations, RecallTable& recallTable,
                           ticpp::Document& document) const
{
    const ticpp::Element root = document.FirstChildElement("Design");
    checkVersion(document, root, "Design");
    for (ticpp::Element child = root.FirstChildElement(false); child; child = child.NextSiblingElement(false)) {
        const std::string& tag = child.Value();
        if (ticpp::textIs(tag, "ProcessingObject") || ticpp::textIs(tag, "VirtualDevice")) {
            CPOClassInfo info;
            poParser.vParsePODefinition(info, child, document);
        } else if (ticpp::textIs(tag, "Device")) {
            ZynString name;
            child.GetAttribute("Name", &name);
            unsigned short nodeAddress = 0;
            if (child.HasAttribute("NodeAddress"))
                child.GetAttribute("NodeAddress", &nodeAddress);
            configurations.emplace_back(name, nodeAddress);
            vParseDevice(child, configurations.back());
        } else if (ticpp::textIs(tag, "RecallTable")) {
            vParseRecallTable(child, recallTable);
        }
    }
}

void CDesignParser::vParseRecallTable(const ticpp::Element& element, RecallTable& recallTable) const
{
    recallTable.clear();
    for (ticpp::Element section = element.FirstChildElement(false); section;
         section = section.NextSiblingElement(false)) {
        const std::string& tag = section.Value();
        void (RecallTable::*set)(unsigned short, const std::vector<unsigned short>&) = nullptr;
        if (ticpp::textIs(tag, "MasterRecalls"))
            set = &RecallTable::setNodesForVenuePreset;
        else if (ticpp::textIs(tag, "SceneRecalls"))
            set = &RecallTable::setNodesForScene;
        else if (ticpp::textIs(tag, "SnapshotRecalls"))
            set = &RecallTable::setNodesForSnapshot;
        else if (ticpp::textIs(tag, "PresetRecalls"))
            set = &RecallTable::setNodesForDevicePreset;
        else
            continue;
        for (ticpp::Element recall = section.FirstChildElement("Recall", false); recall;
             recall = recall.NextSiblingElement("Recall", false)) {
            unsigned short number = 0;
            recall.GetAttribute("ID", &number);
            std::vector<unsigned short> nodes;
            for (ticpp::Element node = recall.FirstChildElement("Node", false); node;
                 node = node.NextSiblingElement("Node", false)) {
                unsigned int address = 0;
                node.GetAttribute("ID", &address);
                nodes.push_back(static_cast<unsigned short>(address & 0xFFFF));
            }
            (recallTable.*set)(number, nodes);
        }
    }
}

void CDesignParser::vParseObjectString(const std::string& text, ConfigObjectInstance& instance) const
{
    ticpp::Document document;
    document.Parse(text);
    vParseChildPO(document.FirstChildElement("ProcessingObjectInstance"), 0, instance);
}

void CDesignParser::vParseDevice(const ticpp::Element& element, Configuration& configuration) const
{
    usedVDIds.clear();
    usedObjectAddresses.clear();
    for (ticpp::Element vdElement = element.FirstChildElement("VirtualDeviceInstance", false); vdElement;
         vdElement = vdElement.NextSiblingElement("VirtualDeviceInstance", false)) {
        try {
            unsigned char vdId = 0;
            vdElement.GetAttribute("ID", &vdId);
            if (std::find(usedVDIds.begin(), usedVDIds.end(), vdId) != usedVDIds.end())
                throw VornException("VD: " + std::to_string(vdId) + " already in use\n");
            usedVDIds.push_back(vdId);

            unsigned short classId = 0;
            if (vdElement.HasAttribute("ClassID")) {
                vdElement.GetAttribute("ClassID", &classId);
            } else {
                ZynString className;
                vdElement.GetAttribute("ClassName", &className);
                classId = VDFactory::getClassID(className);
            }
            ZynString name;
            vdElement.GetAttribute("Name", &name);

            ZynObjectSettings settings;
            vParseInstanceBody(vdElement, settings);
            ConfigVDInstance& vd = configuration.createVD(vdId, classId, name, settings);
            vParsePermissions(vdElement, vd);
            for (ticpp::Element po = vdElement.FirstChildElement("ProcessingObjectInstance", false); po;
                 po = po.NextSiblingElement("ProcessingObjectInstance", false))
                vParseChildPO(po, vdId, vd);
            for (ticpp::Element wire = vdElement.FirstChildElement("Wire", false); wire;
                 wire = wire.NextSiblingElement("Wire", false)) {
                // Without "Src" the wire starts at an input of the VD itself; without
                // "Dest" it ends at one of the VD's outputs.
                ZynString source;
                ZynString destination;
                const bool hasSource = wire.HasAttribute("Src");
                const bool hasDestination = wire.HasAttribute("Dest");
                if (hasSource)
                    wire.GetAttribute("Src", &source);
                if (hasDestination)
                    wire.GetAttribute("Dest", &destination);
                ZynString sourcePort;
                ZynString destinationPort;
                wire.GetAttribute("SrcPort", &sourcePort);
                wire.GetAttribute("DestPort", &destinationPort);
                vd.wires.push_back(Wire(source, sourcePort, hasSource, destination, destinationPort, !hasDestination));
            }
        } catch (const ticpp::Exception& e) {
            VornException wrapped(e.what());
            wrapped.addInfo(createDebugInfo(vdElement));
            throw wrapped;
        }
    }
}

void CDesignParser::vParseChildPO(const ticpp::Element& element, unsigned char vdId,
                                  ConfigObjectInstance& parent) const
{
    withLocation(element, [&] {
        unsigned short classId = 0;
        if (element.HasAttribute("ClassID")) {
            element.GetAttribute("ClassID", &classId);
        } else {
            ZynString className;
            element.GetAttribute("ClassName", &className);
            classId = ZynObjectFactory::getClassID(className);
        }
        unsigned int objectId = 0;
        element.GetAttribute("ID", &objectId);
        const LocalObjectAddress address(vdId, objectId);
        for (const LocalObjectAddress& used : usedObjectAddresses)
            if (used.vd == address.vd && used.object == address.object)
                throw VornException("PO VD: " + std::to_string(vdId) + " ID: " + std::to_string(objectId)
                                    + " already in use\n");
        usedObjectAddresses.push_back(address);
        ZynString name;
        element.GetAttribute("Name", &name);

        ZynObjectSettings settings;
        vParseInstanceBody(element, settings);
        ConfigObjectInstance& appended = parent.addChild(ConfigObjectInstance(objectId, classId, name, settings));
        appended.description = createDebugInfo(element);
        vParsePermissions(element, appended);
        for (ticpp::Element child = element.FirstChildElement("ProcessingObjectInstance", false); child;
             child = child.NextSiblingElement("ProcessingObjectInstance", false))
            vParseChildPO(child, vdId, appended);
    });
}

unsigned int CDesignParser::permissionMask(const std::string& text)
{
    unsigned int mask = 0;
    for (char letter : text) {
        if (letter == 'R')
            mask |= 0x00001;
        else if (letter == 'W')
            mask |= 0x00002;
        else if (letter == 'g')
            mask |= 0x10000;
        else if (letter == 's')
            mask |= 0x20000;
    }
    return mask;
}

void CDesignParser::vParsePermissions(const ticpp::Element& element, ConfigObjectInstance& instance)
{
    for (ticpp::Element user = element.FirstChildElement("User", false); user;
         user = user.NextSiblingElement("User", false)) {
        ZynString userName;
        user.GetAttribute("Name", &userName);
        // Only text that comes before the first child element counts.
        instance.settings.addUserPermissions(userName, permissionMask(user.GetText(false)));
        for (ticpp::Element sv = user.FirstChildElement("SV", false); sv; sv = sv.NextSiblingElement("SV", false)) {
            const unsigned int mask = permissionMask(sv.GetText(false));
            if (sv.HasAttribute("Name")) {
                ZynString svName;
                sv.GetAttribute("Name", &svName);
                instance.settings.addSVUserPermissions(userName, svName, mask);
            } else {
                unsigned short svId = 0;
                sv.GetAttribute("ID", &svId);
                instance.settings.addSVUserPermissions(userName, svId, mask);
            }
        }
    }
}

void CDesignParser::vParseDAProperties(const ticpp::Element& element, ZynObjectSettings& settings)
{
    for (ticpp::Element da = element.FirstChildElement("DeviceAbstraction", false); da;
         da = da.NextSiblingElement("DeviceAbstraction", false)) {
        ZynString name;
        da.GetAttribute("Name", &name);
        unsigned int unused = 0;
        if (da.HasAttribute("ID"))
            da.GetAttribute("ID", &unused);
        if (da.HasAttribute("Type"))
            da.GetAttribute("Type", &unused);
        settings.addDAProperties(name, propertyChildren(da));
    }
    for (ticpp::Element param = element.FirstChildElement("Param", false); param;
         param = param.NextSiblingElement("Param", false)) {
        ZynString name;
        param.GetAttribute("Name", &name);
        PropertyTable table;
        table["path"] = ZynValue(ZynString(param.GetText(false)));
        settings.addDAProperties(name, table);
    }
}

void CDesignParser::vParseObjectSettings(const ticpp::Element& element, ZynObjectSettings& settings)
{
    CSVParser::vParseStateVariableValues(element, settings);
    CAttributeParser::vParseAttributeValues(element, settings);
}

void CDesignParser::vParseInstanceBody(const ticpp::Element& element, ZynObjectSettings& settings)
{
    vParseObjectSettings(element, settings);
    vParseDAProperties(element, settings);
    // Names already present keep their values.
    settings.addProperties(propertyChildren(element));
}

}
