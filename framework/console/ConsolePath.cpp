#include "framework/console/ConsolePath.h"

#include "framework/console/Console.h"
#include "framework/console/ConsoleCallback.h"
#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/core/ZynConvert.h"
#include "framework/objects/Device.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynInterface.h"

#include <memory>
#include <sstream>

namespace Vorn {

namespace {

const char* const viewWords[] = { "", "$", "f", "%", "r", "*", "Min", "Max", "Enabled", "step", "Type", "Sensor",
                                  "", "$", "f", "%", "r", "*" };

// Precision 6, strip zeros, fixed point: the number format of units and percentages.
ZynString number(double value)
{
    ZynString out;
    toString(value, out, StringFormat(6, StringFormat::STRIP_ZEROS));
    return out;
}

// The listing's numbers: a standard stream's default form.
ZynString streamNumber(double value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

ControlLawStringFormat parseFormat(const ZynString& text)
{
    ControlLawStringFormat format;
    if (!text.empty())
        format.fromString(text);
    return format;
}

ZynString quoted(const ZynString& text) { return ZynString(quoteString) + text + quoteString; }

ZynString decimal(unsigned int value) { return toString(value); }

double textToDouble(const ZynString& text)
{
    double value = 0;
    fromString(value, text);
    return value;
}

int toInt(const ZynString& text)
{
    int value = 0;
    fromString(value, text);
    return value;
}

const char* truth(bool value) { return value ? trueString : falseString; }

// Enters a child of kind T with the given address and name.
template <class T, class Address>
void enterChild(ConsolePathElement& parent, ConsolePath& path, const Address& address, const ZynString& name)
{
    auto child = std::make_unique<T>();
    child->address = address;
    child->name = name;
    parent.enter(path, std::move(child));
}

// Enters a child of kind T found by a lookup; any failure of the lookup is reported with the
// kind's not-found text.
template <class T, class Lookup>
void enterFound(ConsolePathElement& parent, ConsolePath& path, const ZynString& name, const char* notFound,
                Lookup lookup)
{
    decltype(lookup()) address;
    try {
        address = lookup();
    } catch (const std::exception&) {
        throw ConsoleException(notFound);
    }
    enterChild<T>(parent, path, address, name);
}

template <class T>
class Element : public ConsolePathElement {
public:
    std::unique_ptr<ConsolePathElement> clone() const override
    {
        return std::make_unique<T>(static_cast<const T&>(*this));
    }
};

// ---- devices, virtual devices, objects ----

class VdsPathElement : public Element<VdsPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override;
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override;
};

class DevicesPathElement : public Element<DevicesPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override
    {
        const ZynString childName = segment.str();
        unsigned int own = console->getDeviceId();
        auto enterDevice = [&](unsigned int id) {
            auto vds = std::make_unique<VdsPathElement>();
            vds->name = childName;
            vds->deviceId = id;
            vds->parent = path.last();
            vds->console = path.getConsole();
            path.push(std::move(vds));
        };
        if (childName == ThisString) {
            enterDevice(own);
            return;
        }
        for (const auto& entry : console->getInterfaces()) {
            if (entry.first == own)
                continue;
            if (deviceName(entry.second) == childName) {
                enterDevice(entry.first);
                return;
            }
        }
        throw ConsoleException("Device not found");
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        names.push_back(ThisString);
        values.emplace_back();
        for (const auto& entry : console->getInterfaces()) {
            if (entry.first == console->getDeviceId())
                continue;
            names.push_back(deviceName(entry.second));
            values.emplace_back();
        }
    }

private:
    static ZynString deviceName(ZynInterface* iface);
};

class ObjectPathElement : public Element<ObjectPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override;
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override;

    LocalObjectAddress address;
};

class SvsPathElement : public Element<SvsPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override;
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override;

    LocalObjectAddress address;
};

class AllSvsPathElement : public Element<AllSvsPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override;
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        for (const char* word : { "$", "f", "%", "r", "*" }) {
            names.push_back(word);
            values.emplace_back();
        }
    }
    void subscribe(const ZynString& path, bool throttled, const ZynString& format) override;
    void unsubscribe(const ZynString& path) override;
    bool lock(const ZynString& path) override;
    void unlock(const ZynString& path) override;

    LocalObjectAddress address;

private:
    ConsoleCallbackAddress key() const;
};

class AtPathElement : public Element<AtPathElement> {
public:
    void getValue(const ZynString&, bool, ZynString& out, const ZynString&) override
    {
        out += quoted(zynInterface().getAttributeValueAsString(address, requester()));
    }
    bool setValue(const ZynString& text) override
    {
        zynInterface().setAttributeValueFromString(address, text, requester());
        return true;
    }
    void subscribe(const ZynString& path, bool throttled, const ZynString& format) override;
    void unsubscribe(const ZynString& path) override;

    LocalAttributeAddress address;

private:
    ConsoleCallbackAddress key() const;
};

class AtsPathElement : public Element<AtsPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override
    {
        const ZynString childName = segment.str();
        auto at = std::make_unique<AtPathElement>();
        try {
            at->address = zynInterface().getAttributeAddress(address, childName, requester());
            at->console = console;
            at->deviceId = deviceId;
            at->name = zynInterface().getAttributeName(at->address, requester());
        } catch (const std::exception&) {
            throw ConsoleException("Attribute not found");
        }
        enter(path, std::move(at));
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        std::vector<unsigned short> ids;
        zynInterface().getPOAttributeIds(address, ids, requester());
        for (unsigned short id : ids) {
            LocalAttributeAddress attribute(address, id);
            names.push_back(zynInterface().getAttributeName(attribute, requester()));
            values.push_back(zynInterface().getAttributeValueAsString(attribute, requester()));
        }
    }

    LocalObjectAddress address;
};

class ParamPathElement : public Element<ParamPathElement> {
public:
    enum ElementType : unsigned int { WHOLE = 0, ROW = 1, VALUE = 2 };

    // Every segment is accepted and adds nothing.
    void getChild(const ConsoleString&, ConsolePath&) override
    {
        zynInterface().getDAParameterDimensions(address, parameterId, requester());
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        const DAParameterIndex size = zynInterface().getDAParameterDimensions(address, parameterId, requester());
        for (unsigned int row = 0; row < size.row; ++row) {
            for (unsigned int column = 0; column < size.column; ++column) {
                ZynString label;
                if (size.column > 1)
                    label += "[" + decimal(column) + "]";
                if (size.row > 1)
                    label += "{" + decimal(row) + "}";
                names.push_back(label);
                values.push_back(zynInterface()
                                     .getDAParameterValueAsZynValue(address, parameterId,
                                                                    DAParameterIndex(column, row), requester())
                                     .toString());
            }
        }
    }

    LocalDeviceAbstractionAddress address;
    unsigned int parameterId = 0;
    DAParameterIndex index;
    ElementType elementType = WHOLE;
};

class DaPathElement : public Element<DaPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override
    {
        std::vector<unsigned int> ids;
        zynInterface().getDAParameterIds(address, ids, requester());
        for (unsigned int id : ids) {
            const ZynString parameterName = zynInterface().getDAParameterName(address, id, requester());
            if (segment.str() == parameterName) {
                auto param = std::make_unique<ParamPathElement>();
                param->address = address;
                param->parameterId = id;
                param->index = DAParameterIndex(0, 0);
                param->name = parameterName;
                enter(path, std::move(param));
                return;
            }
        }
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        std::vector<unsigned int> ids;
        zynInterface().getDAParameterIds(address, ids, requester());
        for (unsigned int id : ids) {
            names.push_back(zynInterface().getDAParameterName(address, id, requester()));
            const DAParameterIndex size = zynInterface().getDAParameterDimensions(address, id, requester());
            if (size.column == 1 && size.row == 1)
                values.push_back(
                    zynInterface().getDAParameterValueAsZynValue(address, id, DAParameterIndex(0, 0), requester())
                        .toString());
            else
                values.push_back("[" + decimal(size.column) + "][" + decimal(size.row) + "]");
        }
    }

    LocalDeviceAbstractionAddress address;
};

class DasPathElement : public Element<DasPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override
    {
        const ZynString childName = segment.str();
        enterFound<DaPathElement>(*this, path, childName, "SV not found",
                                  [&] { return zynInterface().getDAAddress(address, childName, requester()); });
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        std::vector<unsigned int> ids;
        zynInterface().getPODeviceAbstractionIds(address, ids);
        for (unsigned int id : ids) {
            names.push_back(zynInterface().getDAName(LocalDeviceAbstractionAddress(address, id), requester()));
            values.emplace_back();
        }
    }

    LocalObjectAddress address;
};

// ---- state variables ----

class SvValuePathElement : public Element<SvValuePathElement> {
public:
    void getValue(const ZynString& path, bool async, ZynString& out, const ZynString& format) override;
    bool setValue(const ZynString& text) override;
    bool bumpValue(const ZynString& text) override;
    void setr(const ZynString& path) override;
    void subscribe(const ZynString& path, bool throttled, const ZynString& format) override;
    void unsubscribe(const ZynString& path) override;

    LocalSVAddress address;
    SvValueType valueType = SV_VALUE;
};

void enterView(ConsolePathElement& parent, ConsolePath& path, const LocalSVAddress& address, SvValueType view)
{
    auto value = std::make_unique<SvValuePathElement>();
    value->address = address;
    value->valueType = view;
    value->name = valueTypeWord(view);
    parent.enter(path, std::move(value));
}

class SvAttribValuePathElement : public Element<SvAttribValuePathElement> {
public:
    void getValue(const ZynString&, bool, ZynString& out, const ZynString&) override
    {
        out += zynInterface().getSVAttributeAsZynValue(address, attributeName, requester()).toString();
    }
    bool setValue(const ZynString& text) override
    {
        ZynValue value = zynInterface().getSVAttributeAsZynValue(address, attributeName, requester());
        value.fromString(text);
        zynInterface().setSVAttributeFromZynValue(address, attributeName, value, requester());
        return true;
    }

    LocalSVAddress address;
    ZynString attributeName;
};

const char* const svAttributeWords[] = { "Min", "Max", "Instance_Name", "Flags", "Default", "Instance_Flags" };
const unsigned short svAttributeIds[] = { 2, 3, 1, 5, 6, 0xFFFF };

class SvAttribsPathElement : public Element<SvAttribsPathElement> {
public:
    void getChild(const ConsoleString& segment, ConsolePath& path) override
    {
        for (const char* word : svAttributeWords) {
            if (segment == word) {
                auto attribute = std::make_unique<SvAttribValuePathElement>();
                attribute->address = address;
                attribute->attributeName = word;
                enter(path, std::move(attribute));
                return;
            }
        }
        throw ConsoleException("Attribute not found");
    }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        std::vector<ZynString> texts;
        for (unsigned short id : svAttributeIds)
            texts.push_back(zynInterface().getSVAttributeAsZynValue(address, id, requester()).toString());
        for (size_t i = 0; i < texts.size(); ++i) {
            names.push_back(svAttributeWords[i]);
            values.push_back(texts[i]);
        }
    }

    LocalSVAddress address;
};

class SvEnumsPathElement : public Element<SvEnumsPathElement> {
public:
    void getChild(const ConsoleString&, ConsolePath&) override { throw ConsoleException("Enum not found"); }
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override
    {
        ConsolePathElement::listChildren(names, values);
        const std::vector<ZynString> enums = zynInterface().getSVEnums(address, requester());
        for (size_t i = 0; i < enums.size(); ++i) {
            names.push_back(enums[i]);
            values.push_back(decimal(static_cast<unsigned int>(i)));
        }
    }

    LocalSVAddress address;
};

class SvPathElement : public Element<SvPathElement> {
public:
    void getValue(const ZynString& path, bool async, ZynString& out, const ZynString& format) override;
    bool setValue(const ZynString& text) override
    {
        zynInterface().setSVValueFromString(address, text, requester());
        return true;
    }
    bool bumpValue(const ZynString& text) override
    {
        zynInterface().bumpSVValueFromString(address, text, requester());
        return true;
    }
    void setr(const ZynString& path) override;
    void subscribe(const ZynString& path, bool throttled, const ZynString& format) override;
    void unsubscribe(const ZynString& path) override;
    bool lock(const ZynString& path) override;
    void unlock(const ZynString& path) override;
    void getChild(const ConsoleString& segment, ConsolePath& path) override;
    void listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values) override;

    LocalSVAddress address;
};

// ---- shared steps of the value elements ----

ConsoleCallbackAddress svKey(const LocalSVAddress& address, unsigned int deviceId, SvValueType view)
{
    ConsoleCallbackAddress key;
    key.object = address.getLocalObjectAddress();
    key.deviceId = deviceId;
    key.svId = address.svId;
    key.valueType = view;
    return key;
}

void asyncGet(Console& console, ZynInterface& iface, const LocalSVAddress& address, unsigned int deviceId,
              SvValueType view, const ZynString& path, const ZynString& format)
{
    const ConsoleCallbackAddress key = svKey(address, deviceId, view);
    auto found = console.asyncGets.find(key);
    if (found != console.asyncGets.end()) {
        found->second->format = parseFormat(format);
        found->second->setEnabled(true);
        iface.startSVSensorRead(address, console.getAddress());
        return;
    }
    auto callback = std::make_unique<ConsoleCallback>(console, path, key.object, deviceId, address.svId, view, false,
                                                      false, true, false);
    callback->format = parseFormat(format);
    // Recorded once attached: a refused attach leaves nothing behind.
    iface.addPOCallback(key.object, callback.get(), console.getAddress());
    console.asyncGets[key] = callback.release();
    iface.startSVSensorRead(address, console.getAddress());
}

void subscribeTo(Console& console, ZynInterface& iface, const ConsoleCallbackAddress& key, const ZynString& path,
                 bool throttled, const ControlLawStringFormat* format)
{
    if (console.subscriptions.count(key))
        return;
    std::unique_ptr<ConsoleCallback> callback;
    if (format) {
        callback = std::make_unique<ConsoleCallback>(console, path, key.object, key.deviceId, key.svId,
                                                     static_cast<SvValueType>(key.valueType), throttled, true, false,
                                                     true);
        callback->format = *format;
    } else {
        callback = std::make_unique<ConsoleCallback>(console, path, key.object, key.deviceId, key.attributeId,
                                                     throttled, true, false);
    }
    // Recorded once attached: a refused attach leaves no subscription that never reports.
    iface.addPOCallback(key.object, callback.get(), console.getAddress());
    console.subscriptions[key] = callback.release();
}

void unsubscribeFrom(Console& console, const ConsoleCallbackAddress& key)
{
    auto found = console.subscriptions.find(key);
    if (found == console.subscriptions.end())
        return;
    delete found->second;
    console.subscriptions.erase(found);
}

void acknowledge(Console& console, const ConsoleCallbackAddress& key)
{
    auto found = console.subscriptions.find(key);
    if (found != console.subscriptions.end())
        found->second->responseReceived();
}

bool lockSVs(Console& console, ZynInterface& iface, const LocalSVAddress& probe, unsigned short svId, bool allSvs,
             const ZynString& path)
{
    if (!iface.canSVBeLocked(probe, console.getAddress()))
        return false;
    auto lock = std::make_unique<ConsoleLock>(console, svId, allSvs, path);
    // Recorded once attached: a refused attach holds nothing.
    iface.addPOCallback(probe.getLocalObjectAddress(), lock.get(), console.getAddress());
    console.locks.push_back(lock.release());
    return true;
}

void unlockPath(Console& console, const ZynString& path)
{
    for (auto it = console.locks.begin(); it != console.locks.end(); ++it) {
        if ((*it)->pathText == path) {
            ConsoleLock* lock = *it;
            console.locks.erase(it);
            delete lock;
            return;
        }
    }
}

// ---- definitions ----

ZynString DevicesPathElement::deviceName(ZynInterface* iface)
{
    return iface->getDevice().getName();
}

void VdsPathElement::getChild(const ConsoleString& segment, ConsolePath& path)
{
    const ZynString childName = segment.str();
    if (numbersMode())
        throw ConsoleException("VD not found");
    enterFound<ObjectPathElement>(*this, path, childName, "VD not found", [&] {
        return LocalObjectAddress(zynInterface().getVDId(childName, requester()), 0);
    });
}

void VdsPathElement::listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    ConsolePathElement::listChildren(names, values);
    std::vector<unsigned char> ids;
    zynInterface().getVDIds(ids, requester());
    for (unsigned char id : ids) {
        names.push_back(numbersMode() ? decimal(id) : zynInterface().getPOName(LocalObjectAddress(id, 0), requester()));
        values.emplace_back();
    }
}

void ObjectPathElement::getChild(const ConsoleString& segment, ConsolePath& path)
{
    if (segment == SVString)
        return enterChild<SvsPathElement>(*this, path, address, SVString);
    if (segment == ATString)
        return enterChild<AtsPathElement>(*this, path, address, ATString);
    if (segment == DAString)
        return enterChild<DasPathElement>(*this, path, address, DAString);
    if (numbersMode())
        throw ConsoleException("Child object not found");
    const ZynString childName = segment.str();
    enterFound<ObjectPathElement>(*this, path, childName, "Child object not found", [&] {
        return zynInterface().getPOChildObjectAddress(address, childName, requester());
    });
}

void ObjectPathElement::listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    ConsolePathElement::listChildren(names, values);
    std::vector<unsigned int> ids;
    zynInterface().getPOObjectIds(address, ids, requester());
    for (unsigned int id : ids) {
        if (id == 0)
            continue;
        names.push_back(numbersMode() ? decimal(id)
                                      : zynInterface().getPOName(LocalObjectAddress(address.vd, id), requester()));
        values.emplace_back();
    }
    for (const char* word : { SVString, ATString, DAString }) {
        names.push_back(word);
        values.emplace_back();
    }
}

void SvsPathElement::getChild(const ConsoleString& segment, ConsolePath& path)
{
    if (segment == allString)
        return enterChild<AllSvsPathElement>(*this, path, address, allString);
    const ZynString childName = segment.str();
    if (numbersMode())
        throw ConsoleException("SV not found");
    enterFound<SvPathElement>(*this, path, childName, "SV not found",
                              [&] { return zynInterface().getSVAddress(address, childName, requester()); });
}

void SvsPathElement::listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    ConsolePathElement::listChildren(names, values);
    std::vector<unsigned short> ids;
    zynInterface().getPOSVIds(address, ids, requester());
    const ControlLawStringFormat format;
    for (unsigned short id : ids) {
        const LocalSVAddress sv(address, id);
        names.push_back(numbersMode() ? decimal(id) : zynInterface().getSVName(sv, requester()));
        values.push_back(zynInterface().getSVValueAsString(sv, requester(), format));
    }
    names.push_back(allString);
    values.emplace_back();
}

void AllSvsPathElement::getChild(const ConsoleString& segment, ConsolePath& path)
{
    static const SvValueType views[] = { ALL_SVS_STRING, ALL_SVS_FLOAT, ALL_SVS_PERCENT, ALL_SVS_REAL, ALL_SVS_ALL };
    for (SvValueType view : views)
        if (segment == valueTypeWord(view))
            return enterView(*this, path, LocalSVAddress(address, 0), view);
    ConsolePathElement::getChild(segment, path);
}

ConsoleCallbackAddress AllSvsPathElement::key() const
{
    ConsoleCallbackAddress key;
    key.object = address;
    key.deviceId = deviceId;
    key.valueType = ALL_SVS_VALUE;
    return key;
}

void AllSvsPathElement::subscribe(const ZynString& path, bool throttled, const ZynString&)
{
    const ControlLawStringFormat format;
    subscribeTo(*console, zynInterface(), key(), path, throttled, &format);
}

void AllSvsPathElement::unsubscribe(const ZynString&) { unsubscribeFrom(*console, key()); }

bool AllSvsPathElement::lock(const ZynString& path)
{
    return lockSVs(*console, zynInterface(), LocalSVAddress(address, 0xFFFF), 0, true, path);
}

void AllSvsPathElement::unlock(const ZynString& path) { unlockPath(*console, path); }

ConsoleCallbackAddress AtPathElement::key() const
{
    ConsoleCallbackAddress key;
    key.object = address.getLocalObjectAddress();
    key.deviceId = deviceId;
    key.attributeId = address.attributeId;
    return key;
}

void AtPathElement::subscribe(const ZynString& path, bool throttled, const ZynString&)
{
    subscribeTo(*console, zynInterface(), key(), path, throttled, nullptr);
}

void AtPathElement::unsubscribe(const ZynString&) { unsubscribeFrom(*console, key()); }

void SvPathElement::getValue(const ZynString& path, bool async, ZynString& out, const ZynString& format)
{
    if (async) {
        asyncGet(*console, zynInterface(), address, deviceId, SV_VALUE, path, format);
        return;
    }
    out += quoted(zynInterface().getSVValueAsString(address, requester(), parseFormat(format)));
}

void SvPathElement::setr(const ZynString&) { acknowledge(*console, svKey(address, deviceId, SV_VALUE)); }

void SvPathElement::subscribe(const ZynString& path, bool throttled, const ZynString& format)
{
    const ControlLawStringFormat parsed = parseFormat(format);
    subscribeTo(*console, zynInterface(), svKey(address, deviceId, SV_VALUE), path, throttled, &parsed);
}

void SvPathElement::unsubscribe(const ZynString&) { unsubscribeFrom(*console, svKey(address, deviceId, SV_VALUE)); }

bool SvPathElement::lock(const ZynString& path)
{
    return lockSVs(*console, zynInterface(), address, address.svId, false, path);
}

void SvPathElement::unlock(const ZynString& path) { unlockPath(*console, path); }

void SvPathElement::getChild(const ConsoleString& segment, ConsolePath& path)
{
    static const SvValueType views[] = { SV_STRING, SV_FLOAT, SV_PERCENT, SV_REAL, SV_ALL, SV_ENABLED,
                                         SV_TYPE,   SV_STEP,  SV_MIN,     SV_MAX };
    for (SvValueType view : views)
        if (segment == valueTypeWord(view))
            return enterView(*this, path, address, view);
    if (segment == ATString)
        return enterChild<SvAttribsPathElement>(*this, path, address, ATString);
    if (segment == ENString)
        return enterChild<SvEnumsPathElement>(*this, path, address, ENString);
    if (segment == sensorString)
        return enterView(*this, path, address, SV_SENSOR);
    throw ConsoleException("Error");
}

// The minimum or maximum of a state variable in its control law's text.
ZynString limitText(ZynInterface& iface, const LocalSVAddress& address, const char* which,
                    const GlobalAddress& requester)
{
    return iface.getSVStringFromZynValue(address, iface.getSVAttributeAsZynValue(address, ZynString(which), requester),
                                         requester, ControlLawStringFormat());
}

ZynString typeName(ZynInterface& iface, const LocalSVAddress& address, const GlobalAddress& requester)
{
    return getDataTypeName(iface.getSVValueAsZynValue(address, requester).getZynDataType());
}

void SvPathElement::listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    ConsolePathElement::listChildren(names, values);
    ZynInterface& iface = zynInterface();
    const GlobalAddress& me = requester();
    const ZynString text = iface.getSVValueAsString(address, me, ControlLawStringFormat());
    const ZynString units = streamNumber(iface.getSVValueAsUnits(address, me));
    const ZynString percent = streamNumber(iface.getSVValueAsNormalized(address, me) * 100.0) + svPercentString;
    const ZynString raw = iface.getSVValueAsZynValue(address, me).toString();
    const std::pair<const char*, ZynString> pairs[] = {
        { "$", text },
        { "f", units },
        { "%", percent },
        { "r", raw },
        { "*", text + " " + units + " " + percent + " " + raw },
        { "Min", limitText(iface, address, "Min", me) },
        { "Max", limitText(iface, address, "Max", me) },
        { "Sensor", truth(iface.isSVSensor(address, me)) },
        { "Enabled", truth(iface.isSVEnabled(address, me)) },
        { "Type", typeName(iface, address, me) },
        { "AT", "" },
        { "EN", "" },
    };
    for (const auto& pair : pairs) {
        names.push_back(pair.first);
        values.push_back(pair.second);
    }
}

void SvValuePathElement::getValue(const ZynString& path, bool async, ZynString& out, const ZynString& format)
{
    if (async) {
        asyncGet(*console, zynInterface(), address, deviceId, valueType, path, format);
        return;
    }
    ZynInterface& iface = zynInterface();
    const GlobalAddress& me = requester();
    auto text = [&]() { return iface.getSVValueAsString(address, me, parseFormat(format)); };
    auto units = [&]() { return number(iface.getSVValueAsUnits(address, me)); };
    auto percent = [&]() { return number(iface.getSVValueAsNormalized(address, me) * 100.0) + svPercentString; };
    auto raw = [&]() { return iface.getSVValueAsZynValue(address, me).toString(); };
    switch (valueType) {
    case SV_STRING:
        out += quoted(text());
        break;
    case SV_FLOAT:
        out += quoted(units());
        break;
    case SV_PERCENT:
        out += quoted(percent());
        break;
    case SV_REAL:
        out += quoted(raw());
        break;
    case SV_ALL:
        out += quoted(text()) + " " + quoted(units()) + " " + quoted(percent()) + " " + quoted(raw());
        break;
    case SV_MIN:
        out += quoted(limitText(iface, address, "Min", me));
        break;
    case SV_MAX:
        out += quoted(limitText(iface, address, "Max", me));
        break;
    case SV_ENABLED:
        out += quoted(truth(iface.isSVEnabled(address, me)));
        break;
    case SV_STEP:
        out += quoted("");
        break;
    case SV_TYPE:
        out += quoted(typeName(iface, address, me));
        break;
    case SV_SENSOR:
        out += quoted(truth(iface.isSVSensor(address, me)));
        break;
    default:
        break;
    }
}

bool SvValuePathElement::setValue(const ZynString& text)
{
    ZynInterface& iface = zynInterface();
    const GlobalAddress& me = requester();
    switch (valueType) {
    case SV_STRING:
        iface.setSVValueFromString(address, text, me);
        return true;
    case SV_FLOAT:
        iface.setSVValueFromUnits(address, textToDouble(text), me);
        return true;
    case SV_PERCENT:
        iface.setSVValueFromNormalized(address, textToDouble(text) / 100.0, me);
        return true;
    case SV_REAL: {
        ZynValue value = iface.getSVValueAsZynValue(address, me);
        value.fromString(text);
        iface.setSVValueFromZynValue(address, value, me);
        return true;
    }
    case SV_MIN:
    case SV_MAX: {
        ZynValue value = iface.getSVZynValueFromString(address, text, me);
        iface.setSVAttributeFromZynValue(address, static_cast<unsigned short>(valueType == SV_MIN ? 2 : 3), value,
                                         me);
        return true;
    }
    case SV_ENABLED:
        iface.setSVEnabled(address, text == trueString, me);
        return true;
    case SV_STEP:
        iface.bumpSVFromSteps(address, toInt(text), me);
        return false;
    case SV_TYPE:
    case SV_SENSOR:
        return false;
    default:
        return true;
    }
}

bool SvValuePathElement::bumpValue(const ZynString& text)
{
    ZynInterface& iface = zynInterface();
    const GlobalAddress& me = requester();
    switch (valueType) {
    case SV_STRING:
        iface.bumpSVValueFromString(address, text, me);
        return true;
    case SV_FLOAT:
        iface.bumpSVValueFromUnits(address, textToDouble(text), me);
        return true;
    case SV_PERCENT:
        iface.bumpSVValueFromNormalized(address, textToDouble(text) / 100.0, me);
        return true;
    case SV_STEP:
        iface.bumpSVFromSteps(address, toInt(text), me);
        return false;
    default:
        return false;
    }
}

void SvValuePathElement::setr(const ZynString&) { acknowledge(*console, svKey(address, deviceId, valueType)); }

void SvValuePathElement::subscribe(const ZynString& path, bool throttled, const ZynString& format)
{
    const ControlLawStringFormat parsed = parseFormat(format);
    subscribeTo(*console, zynInterface(), svKey(address, deviceId, valueType), path, throttled, &parsed);
}

void SvValuePathElement::unsubscribe(const ZynString&)
{
    unsubscribeFrom(*console, svKey(address, deviceId, valueType));
}

}

const char* valueTypeWord(SvValueType type)
{
    if (type < 0 || type > ALL_SVS_ALL)
        return "";
    return viewWords[type];
}

// ---- element base ----

void ConsolePathElement::addToPath(ConsolePath& target) const
{
    std::unique_ptr<ConsolePathElement> copy = clone();
    copy->parent = target.last();
    copy->console = target.getConsole();
    target.push(std::move(copy));
}

void ConsolePathElement::getValue(const ZynString&, bool, ZynString&, const ZynString&) {}
bool ConsolePathElement::setValue(const ZynString&) { return false; }
void ConsolePathElement::setr(const ZynString&) {}
bool ConsolePathElement::bumpValue(const ZynString&) { return false; }
void ConsolePathElement::subscribe(const ZynString&, bool, const ZynString&) {}
void ConsolePathElement::unsubscribe(const ZynString&) {}
bool ConsolePathElement::lock(const ZynString&) { return false; }
void ConsolePathElement::unlock(const ZynString&) {}

void ConsolePathElement::getChild(const ConsoleString&, ConsolePath&) { throw ConsoleException("Child not found"); }

void ConsolePathElement::listChildren(std::vector<ZynString>& names, std::vector<ZynString>& values)
{
    if (!parent)
        return;
    names.push_back(BackUpString);
    values.emplace_back();
}

ZynInterface& ConsolePathElement::zynInterface() { return *console->getInterface(deviceId); }

const GlobalAddress& ConsolePathElement::requester() { return console->getAddress(); }

bool ConsolePathElement::numbersMode() const { return console->numbersMode(); }

void ConsolePathElement::enter(ConsolePath& path, std::unique_ptr<ConsolePathElement> child)
{
    child->parent = path.last();
    child->console = path.getConsole();
    child->deviceId = deviceId;
    path.push(std::move(child));
}

// ---- path ----

void ConsolePath::setRoot(bool multiDevice, unsigned int ownDeviceId)
{
    elements.clear();
    std::unique_ptr<ConsolePathElement> root;
    if (multiDevice)
        root = std::make_unique<DevicesPathElement>();
    else
        root = std::make_unique<VdsPathElement>();
    root->console = console;
    root->deviceId = multiDevice ? 0 : ownDeviceId;
    root->name = OBString;
    elements.push_back(std::move(root));
}

void ConsolePath::push(std::unique_ptr<ConsolePathElement> element) { elements.push_back(std::move(element)); }

void ConsolePath::pop()
{
    if (elements.size() > 1)
        elements.pop_back();
}

void ConsolePath::cutToRoot()
{
    if (elements.size() > 1)
        elements.resize(1);
}

void ConsolePath::copyFrom(const ConsolePath& other)
{
    cutToRoot();
    for (size_t i = 1; i < other.elements.size(); ++i)
        other.elements[i]->addToPath(*this);
}

}
