#include "framework/xml/DAParser.h"

#include "framework/objects/DAParameterBase.h"
#include "framework/xml/DADefinitionMaker.h"

#include "platform/core/Paths.h"

#include <algorithm>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace Vorn {

namespace {

std::string outOfRange(const char* what, const std::string& text, unsigned long long limit,
                       const ticpp::Element& element)
{
    return std::string(what) + " out of range: \"" + text + "\" (0 to " + std::to_string(limit) + ")\n"
           + createDebugInfo(element);
}

// "Type" and "ID" are unsigned integers, but a value beyond 16 bits would overlap the
// other half of the parameter id.
unsigned int readSixteenBitId(const ticpp::Element& element, const char* name, const char* what)
{
    unsigned long long value = 0;
    element.GetAttribute(name, &value);
    if (value > 0xFFFF)
        throw VornException(outOfRange(what, element.GetAttribute(name), 0xFFFF, element));
    return static_cast<unsigned int>(value);
}

using Shape = DADefinitionShape;

// "Width" and "Height" are signed in the file; a negative count, or a shape with more
// elements than a parameter may hold, is refused before any parameter of that size exists.
Shape readShape(const ticpp::Element& element)
{
    Shape shape;
    long long width = 1;
    long long height = 1;
    if (element.HasAttribute("Width"))
        element.GetAttribute("Width", &width);
    if (element.HasAttribute("Height"))
        element.GetAttribute("Height", &height);
    const long long limit = DAParameterBase::MAX_ELEMENT_COUNT;
    if (width < 0 || width > limit)
        throw VornException(outOfRange("Parameter width", element.GetAttribute("Width"), limit, element));
    if (height < 0 || height > limit)
        throw VornException(outOfRange("Parameter height", element.GetAttribute("Height"), limit, element));
    if (width * height > limit)
        throw VornException("Parameter size out of range: " + std::to_string(width) + " x " + std::to_string(height)
                            + " (at most " + std::to_string(limit) + " elements)\n" + createDebugInfo(element));
    shape.width = static_cast<unsigned int>(width);
    shape.height = static_cast<unsigned int>(height);
    element.GetAttributeOrDefault("WidthProperty", &shape.widthOption, "");
    element.GetAttributeOrDefault("HeightProperty", &shape.heightOption, "");
    return shape;
}

template <typename T>
T readOptional(const ticpp::Element& element, const char* name)
{
    T value = T();
    if (element.HasAttribute(name))
        element.GetAttribute(name, &value);
    return value;
}

}

template <typename T>
void DAParser::vParseParameterSection(const ticpp::Element& root, const char* tag,
                                      DeviceAbstractionInterface& interface) const
{
    for (ticpp::Element child = root.FirstChildElement(tag, false); child; child = child.NextSiblingElement(tag, false)) {
        const unsigned int number = readSixteenBitId(child, "ID", "Parameter ID");
        ZynString name;
        child.GetAttribute("Name", &name);
        T min = T();
        T max = T();
        T defaultValue = T();
        child.GetAttribute("Min", &min);
        child.GetAttribute("Max", &max);
        child.GetAttribute("Default", &defaultValue);
        const bool sensor = bParseTrueFalseWithDefault(child, "IsSensor", false);
        const Shape shape = readShape(child);
        const unsigned int id = interface.getType() * 65536u + number;
        std::unique_ptr<DAParameterDefinitionBase> definition(
            newDAParameterDefinition<T>(id, name, sensor ? FLAG_SENSOR : 0u, shape, min, max, defaultValue));
        interface.addParameterDefinition(definition.get());
        definition.release();
    }
}

template <typename T>
void DAParser::vParseIOSection(const ticpp::Element& root, const char* tag, DeviceAbstractionInterface& interface,
                               bool input) const
{
    for (ticpp::Element child = root.FirstChildElement(tag, false); child; child = child.NextSiblingElement(tag, false)) {
        const unsigned int number = readSixteenBitId(child, "ID", "Port ID");
        ZynString name;
        child.GetAttribute("Name", &name);
        const T min = readOptional<T>(child, "Min");
        const T max = readOptional<T>(child, "Max");
        const T defaultValue = readOptional<T>(child, "Default");
        const Shape shape = readShape(child);
        const unsigned int id = interface.getType() * 65536u + number;
        std::unique_ptr<DAParameterDefinitionBase> definition(
            newDAPortDefinition(input, id, name, input ? FLAG_IN_PORT : FLAG_OUT_PORT, shape, min, max, defaultValue));
        interface.addParameterDefinition(definition.get());
        definition.release();
    }
}

DeviceAbstractionInterface* DAParser::pParseDefinitionFile(const std::string& path) const
{
    ticpp::Document document(path);
    document.LoadFile();
    return pParseDefinitionFile(document);
}

DeviceAbstractionInterface* DAParser::pParseDefinitionFile(const ticpp::Document& document) const
{
    const ticpp::Element root = document.FirstChildElement("DeviceAbstraction");
    unsigned int version = 0;
    root.GetAttribute("Version", &version);
    const unsigned int type = readSixteenBitId(root, "Type", "Device abstraction type");
    ZynString name;
    root.GetAttribute("Name", &name);

    std::unique_ptr<DeviceAbstractionInterface> interface(new DeviceAbstractionInterface(type, name));
    vParseParameterSection<signed char>(root, "ByteParameter", *interface);
    vParseParameterSection<unsigned char>(root, "UByteParameter", *interface);
    vParseParameterSection<short>(root, "WordParameter", *interface);
    vParseParameterSection<unsigned short>(root, "UWordParameter", *interface);
    vParseParameterSection<int>(root, "LongParameter", *interface);
    vParseParameterSection<unsigned int>(root, "ULongParameter", *interface);
    vParseParameterSection<long long>(root, "Long64Parameter", *interface);
    vParseParameterSection<unsigned long long>(root, "ULong64Parameter", *interface);
    vParseParameterSection<float>(root, "Float32Parameter", *interface);
    vParseParameterSection<double>(root, "Float64Parameter", *interface);
    vParseParameterSection<ZynString>(root, "StringParameter", *interface);
    vParseParameterSection<ZynBlock>(root, "BlockParameter", *interface);
    vParseIOSection<ZynString>(root, "InPort", *interface, true);
    vParseIOSection<ZynString>(root, "OutPort", *interface, false);

    // Fixed properties gather on a temporary conditional member; scripted ones become its
    // children and go with it.
    ClassTreeBuilder& builder = classTreeBuilder();
    std::unique_ptr<StructureMember> properties(builder.createIf());
    vParsePropertyInstances(root, *properties);
    std::map<ZynString, ZynValue> table;
    properties->getProperties(table);
    for (const auto& entry : table)
        interface->setProperty(entry.first, entry.second);
    return interface.release();
}

DeviceAbstractionInterface* DAParser::vParseDefinitionData(const std::string& text) const
{
    try {
        ticpp::Document document;
        document.Parse(text);
        return pParseDefinitionFile(document);
    } catch (const std::exception& e) {
        throw VornException(e.what());
    }
}

std::vector<std::string> listClassFiles(const std::string& folder)
{
    std::vector<std::string> files;
    const std::string host = platform::hostPath(folder);
    DIR* dir = ::opendir(host.c_str());
    if (!dir)
        return files;
    const std::string prefix = (!folder.empty() && folder.back() == '/') ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        struct stat info;
        if (::stat((host + "/" + name).c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        files.push_back(prefix + name);
    }
    ::closedir(dir);
    std::sort(files.begin(), files.end());
    return files;
}

}
