// The agent's state-variable value and attribute requests.
#include "network/agent/NetworkSubscription.h"
#include "network/agent/OneShotSensorSvReadCallbacks.h"
#include "network/agent/ZynClientObject.h"
#include "network/agent/ZynConversionUtils.h"
#include "network/messages/NetworkException.h"
#include "network/transport/TypedEntries.h"

#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/core/ZynBlock.h"
#include "framework/objects/ZynInterface.h"

#include <iomanip>
#include <sstream>
#include <type_traits>

using namespace zynbuslibrary;

namespace {

// The origin of a change made for a peer: its object, with the administrator's rights.
Vorn::NetObjectAddress originOf(const ZynbusAddress& source)
{
    Vorn::NetObjectAddress origin(source.getNode(), source.getVD(), source.getObject());
    origin.session.userId = 1;
    return origin;
}

std::string where(const Vorn::LocalSVAddress& address)
{
    std::ostringstream out;
    out << static_cast<int>(address.vd) << ":" << address.object << ":ID " << address.svId;
    return out.str();
}

std::string unknownType(int type, const Vorn::LocalSVAddress& address)
{
    return "Unknown SV type " + std::to_string(type) + " for " + where(address) + "\n";
}

} // namespace

std::string ZynClientObject::valueText(const Vorn::LocalSVAddress& address) const
{
    return ZynConversionUtils::utf8(
        zynInterface->getSVValueAsString(address, Vorn::Admin, Vorn::ControlLawStringFormat()));
}

bool ZynClientObject::reportBadSv(const Vorn::LocalSVAddress& address)
{
    return badSvAddresses.first({ address.vd, address.object, address.svId });
}

std::size_t ZynClientObject::reportedBadSvs() const
{
    return badSvAddresses.size();
}

bool ZynClientObject::reportBadAttribute(const Vorn::LocalAttributeAddress& address)
{
    return badAttributeAddresses.first({ address.vd, address.object, address.attributeId });
}

bool ZynClientObject::resolve(const Vorn::LocalSVAddress& address)
{
    if (zynInterface->svExists(address, Vorn::Admin))
        return true;
    if (reportBadSv(address)) {
        const std::string text = "SV NOT FOUND " + where(address) + "\n";
        repeatedTrace(std::string(), "%s", text.c_str());
        report(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, text);
    }
    return false;
}

bool ZynClientObject::startSensorRead(const ZynbusAddress& destination, const ZynbusAddress& source,
                                      unsigned short id, bool percent)
{
    const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
    if (!zynInterface->isSVSensor(address, Vorn::Admin))
        return false;
    if (!sensorReads)
        return true;
    OneShotSensorReadCallback* read = sensorReads->getCallback(destination, source, id);
    if (!read) {
        read = new OneShotSensorReadCallback(sensorReads, zynInterface, provider, destination, source, id, percent);
        sensorReads->addCallback(destination, read);
    }
    read->startSVSensorRead();
    repeatedTrace(std::string(), "Sensor SV Read started %s\n", where(address).c_str());
    return true;
}

void ZynClientObject::reportUnknownType(const Vorn::ZynValue& value, const Vorn::LocalSVAddress& address) const
{
    report(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, unknownType(value.getZynDataType(), address));
}

bool ZynClientObject::appendValue(ValueList& list, unsigned short id, const Vorn::ZynValue& value,
                                  const Vorn::LocalSVAddress& address)
{
    const bool carried = ZynConversionUtils::withWireValue(
        value, [&](DataType type, const auto& v) { addTypedEntry<SVInfo>(list, id, type, v); });
    if (!carried)
        reportUnknownType(value, address);
    return carried;
}

// ---- reads

void ZynClientObject::svValuesRequested(const ZynbusAddress& destination, const ZynbusAddress& source,
                                        std::vector<unsigned short> ids)
{
    ValueList list;
    for (unsigned short id : ids) {
        const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
        if (!resolve(address) || startSensorRead(destination, source, id, false))
            continue;
        repeatedTrace(std::string(), "Request SV %s\n ( %s )\n", where(address).c_str(), valueText(address).c_str());
        appendValue(list, id, zynInterface->getSVValueAsZynValue(address, Vorn::Admin), address);
    }
    if (!list.empty() && provider)
        provider->provideSVValues(destination, source, list);
}

void ZynClientObject::svValuesRequestedPercent(const ZynbusAddress& destination, const ZynbusAddress& source,
                                               std::vector<unsigned short>& ids)
{
    std::vector<unsigned short> answered, words;
    for (unsigned short id : ids) {
        const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
        if (!resolve(address) || startSensorRead(destination, source, id, true))
            continue;
        const double normalized = zynInterface->getSVValueAsNormalized(address, Vorn::Admin);
        const unsigned short word = ZynConversionUtils::toPercentWord(normalized);
        answered.push_back(id);
        words.push_back(word);
        std::ostringstream trace;
        trace << "Request SV Percent " << where(address) << "\n [ " << std::fixed << std::setprecision(2)
              << normalized * 100.0 << " PERCENT (" << word << ") ]\n";
        repeatedTrace(std::string(), "%s", trace.str().c_str());
    }
    if (!answered.empty() && provider)
        provider->provideSVValuesPercent(destination, source, answered, words);
}

void ZynClientObject::svValuesRequestedAsString(const ZynbusAddress& destination, const ZynbusAddress& source,
                                                std::vector<unsigned short>& ids)
{
    std::vector<unsigned short> answered;
    std::vector<STRING> texts;
    for (unsigned short id : ids) {
        const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
        if (!resolve(address))
            continue;
        texts.push_back(zynInterface->getSVValueAsString(address, Vorn::Admin, Vorn::ControlLawStringFormat()));
        answered.push_back(id);
        repeatedTrace(std::string(), "Request SV As String %s\n ( %s )\n", where(address).c_str(),
                   ZynConversionUtils::utf8(texts.back()).c_str());
    }
    if (!answered.empty() && provider)
        provider->provideSVValuesString(destination, source, answered, texts);
}

void ZynClientObject::svValueRequested(const ZynbusAddress& destination, const ZynbusAddress& source,
                                       unsigned short id)
{
    const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
    if (!resolve(address) || startSensorRead(destination, source, id, false))
        return;
    repeatedTrace(std::string(), "Request SV %s\n ( %s )\n", where(address).c_str(), valueText(address).c_str());
    sendValue(zynInterface->getSVValueAsZynValue(address, Vorn::Admin), address, [&](DataType type, const auto& v) {
        if (provider)
            provider->provideSVValue(destination, source, id, type, v);
    });
}

// ---- writes and steps

// Runs `write(address, origin)` for an SV that a peer writes or steps: nothing for virtual
// device 255, nothing (after reporting it once) for an SV that does not exist.
template <class Write>
void ZynClientObject::writeSv(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                              Write write)
{
    if (destination.getVD() == 255)
        return;
    const Vorn::LocalSVAddress address(destination.getVD(), destination.getObject(), id);
    if (resolve(address))
        write(address, originOf(source));
}

template <class V>
void ZynClientObject::setTyped(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                               V received)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        Vorn::ZynValue value = zynInterface->getSVValueAsZynValue(address, Vorn::Admin);
        const int type = value.getZynDataType();
        if (!ZynConversionUtils::putNumber(value, received))
            report(ZynEventLog::MissingStateVariable, ZynEventLog::Priority2, unknownType(type, address));
        zynInterface->setSVValueFromZynValue(address, value, origin);
        std::ostringstream trace;
        trace << "SV " << where(address) << " = " << received << " ( " << valueText(address) << " )\n";
        repeatedTrace(std::string(), "%s", trace.str().c_str());
    });
}

template <class V>
void ZynClientObject::bumpTyped(const ZynbusAddress& source, const ZynbusAddress& destination, unsigned short id,
                                V step)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        zynInterface->bumpSVValueFromUnits(address, static_cast<double>(step), origin);
        if constexpr (std::is_integral_v<V>)
            repeatedTrace(std::string(), "SV %s Bump %d ( %s )\n", where(address).c_str(), step, valueText(address).c_str());
        else
            repeatedTrace(std::string(), "SV %s Bump %.3f ( %s )\n", where(address).c_str(), step, valueText(address).c_str());
    });
}

void ZynClientObject::svValueChanged(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short id, int value)
{
    setTyped(source, destination, id, value);
}

void ZynClientObject::svValueChanged(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short id, long long value)
{
    setTyped(source, destination, id, value);
}

void ZynClientObject::svValueChanged(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short id, double value)
{
    setTyped(source, destination, id, value);
}

void ZynClientObject::svValueChanged(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short id, const char* text)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        zynInterface->setSVValueFromString(address, Vorn::ZynString(text ? text : ""), origin);
        repeatedTrace(std::string(), "SV %s ='%s'\n", where(address).c_str(), text ? text : "");
    });
}

void ZynClientObject::svValueChanged(const ZynbusAddress& source, const ZynbusAddress& destination,
                                     unsigned short id, const std::vector<unsigned char>& bytes)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        Vorn::ZynValue value = zynInterface->getSVValueAsZynValue(address, Vorn::Admin);
        const Vorn::ByteString data(bytes.begin(), bytes.end());
        if (value.getZynDataType() == Vorn::BLOCK) {
            value.set(Vorn::ZynBlock(data));
            zynInterface->setSVValueFromZynValue(address, value, origin);
        } else if (value.getZynDataType() == Vorn::BIGBLOCK) {
            value.set(Vorn::ZynBigBlock(data));
            zynInterface->setSVValueFromZynValue(address, value, origin);
        }
        if (bytes.size() <= 1024)
            repeatedTrace(std::string(), "SV %s ='%s'\n", where(address).c_str(), valueText(address).c_str());
    });
}

void ZynClientObject::svValueChangedPercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                                            unsigned short id, unsigned short word)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        const double normalized = word / 32767.0;
        zynInterface->setSVValueFromNormalized(address, normalized, origin);
        std::ostringstream trace;
        trace << "SV " << where(address) << " = " << std::fixed << std::setprecision(2) << normalized * 100.0
              << " PERCENT ( " << valueText(address) << " )\n";
        repeatedTrace(std::string(), "%s", trace.str().c_str());
    });
}

void ZynClientObject::svValueChangedString(const ZynbusAddress& source, const ZynbusAddress& destination,
                                           const unsigned short& id, const STRING& text)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        zynInterface->setSVValueFromString(address, text, origin);
        repeatedTrace(std::string(), "SV %s ='%s' ( %s )\n", where(address).c_str(), ZynConversionUtils::utf8(text).c_str(),
                   valueText(address).c_str());
    });
}

void ZynClientObject::svValueBumped(const ZynbusAddress& source, const ZynbusAddress& destination,
                                    unsigned short id, int step)
{
    bumpTyped(source, destination, id, step);
}

void ZynClientObject::svValueBumped(const ZynbusAddress& source, const ZynbusAddress& destination,
                                    unsigned short id, double step)
{
    bumpTyped(source, destination, id, step);
}

void ZynClientObject::svValueBumpedPercent(const ZynbusAddress& source, const ZynbusAddress& destination,
                                           unsigned short id, unsigned short word)
{
    writeSv(source, destination, id, [&](const Vorn::LocalSVAddress& address, const Vorn::NetObjectAddress& origin) {
        const double step = static_cast<short>(word) / 32767.0;
        zynInterface->bumpSVValueFromNormalized(address, step, origin);
        repeatedTrace(std::string(), "SV %s Bump %.2f PERCENT ( %s )\n", where(address).c_str(), step * 100.0,
                   valueText(address).c_str());
    });
}

// ---- attributes

namespace {

std::string attributeWhere(const ZynbusAddress& target, unsigned short id)
{
    std::ostringstream out;
    out << static_cast<int>(target.getVD()) << ":" << target.getObject() << ":ID " << id;
    return out.str();
}

std::string svAttributeMissing(const ZynbusAddress& target, unsigned short svId, unsigned short id, bool reading)
{
    std::ostringstream out;
    out << "SV ATTRIBUTE NOT FOUND " << static_cast<int>(target.getVD()) << ":" << target.getObject()
        << (reading ? ":SV ID " : ": SV ") << svId << ", ATTR ID " << id << "\n";
    return out.str();
}

} // namespace

void ZynClientObject::attributesRequested(const ZynbusAddress& target, const ZynbusAddress& requester,
                                          const unsigned short* ids, unsigned int count)
{
    const std::vector<unsigned short> wanted(ids, ids + (ids ? count : 0));
    for (unsigned short id : wanted) {
        const Vorn::LocalAttributeAddress address(target.getVD(), target.getObject(), id);
        if (!zynInterface->attributeExists(address, Vorn::Admin)) {
            if (reportBadAttribute(address))
                report(ZynEventLog::MissingAttribute, ZynEventLog::Priority2,
                       "ATTRIBUTE NOT FOUND " + attributeWhere(target, id) + "\n");
            continue;
        }
        const Vorn::ZynValue value = zynInterface->getAttributeValueAsZynValue(address, Vorn::Admin);
        if (!provider)
            continue;
        ZynConversionUtils::withWireValue(value, [&](DataType type, const auto& v) {
            using V = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<V, STRING>)
                provider->provideAttribute(requester, id, type, ZynConversionUtils::utf8(v).c_str());
            else if constexpr (std::is_same_v<V, std::vector<unsigned char>>)
                provider->provideAttribute(requester, id, type, v.empty() ? nullptr : v.data(),
                                           static_cast<unsigned int>(v.size()));
            else
                provider->provideAttribute(requester, id, type, v);
        });
    }
    if (provider)
        provider->provideAttributes(target, requester);
}

template <class V>
void ZynClientObject::setAttribute(const ZynbusAddress& source, const ZynbusAddress& target, unsigned short id,
                                   V received)
{
    const Vorn::LocalAttributeAddress address(target.getVD(), target.getObject(), id);
    if (!zynInterface->attributeExists(address, Vorn::Admin)) {
        if (reportBadAttribute(address)) {
            const std::string text = "ATTRIBUTE NOT FOUND " + attributeWhere(target, id) + "\n";
            repeatedTrace(std::string(), "%s", text.c_str());
            report(ZynEventLog::MissingAttribute, ZynEventLog::Priority2, text);
        }
        return;
    }
    std::ostringstream trace;
    if constexpr (std::is_same_v<V, const char*>) {
        zynInterface->setAttributeValueFromString(address, Vorn::ZynString(received ? received : ""),
                                                  originOf(source));
        trace << "SET ATTRIBUTE " << attributeWhere(target, id) << " = '" << (received ? received : "") << "'";
    } else {
        Vorn::ZynValue value = zynInterface->getAttributeValueAsZynValue(address, Vorn::Admin);
        ZynConversionUtils::putNumber(value, received);
        zynInterface->setAttributeValueFromZynValue(address, value, originOf(source));
        trace << "SET ATTRIBUTE " << attributeWhere(target, id) << " = " << received;
    }
    trace << " ( " << ZynConversionUtils::utf8(zynInterface->getAttributeValueAsString(address, Vorn::Admin))
          << " )\n";
    repeatedTrace(std::string(), "%s", trace.str().c_str());
}

void ZynClientObject::attributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                            unsigned short id, int value)
{
    setAttribute(source, target, id, value);
}

void ZynClientObject::attributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                            unsigned short id, long long value)
{
    setAttribute(source, target, id, value);
}

void ZynClientObject::attributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                            unsigned short id, double value)
{
    setAttribute(source, target, id, value);
}

void ZynClientObject::attributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                            unsigned short id, const char* value)
{
    setAttribute(source, target, id, value);
}

void ZynClientObject::svAttributesRequested(const ZynbusAddress& target, const ZynbusAddress& requester,
                                            unsigned short svId, const unsigned short* ids, unsigned int count)
{
    const Vorn::LocalSVAddress address(target.getVD(), target.getObject(), svId);
    if (!resolve(address))
        return;
    ValueList list;
    const std::vector<unsigned short> wanted(ids, ids + (ids ? count : 0));
    for (unsigned short id : wanted) {
        try {
            const Vorn::ZynValue value = zynInterface->getSVAttributeAsZynValue(address, id, Vorn::Admin);
            repeatedTrace(std::string(), "SV ATTR %u (data type %d) = '%s'\n", static_cast<unsigned int>(id),
                       static_cast<int>(ZynConversionUtils::convertVornDataType(value)),
                       ZynConversionUtils::utf8(value.toString()).c_str());
            ZynConversionUtils::withWireValue(
                value, [&](DataType type, const auto& v) { addTypedEntry<AttributeInfo>(list, id, type, v); }, true);
        } catch (...) {
            const std::string text = svAttributeMissing(target, svId, id, true);
            repeatedTrace(std::string(), "%s", text.c_str());
            report(ZynEventLog::MissingAttribute, ZynEventLog::Priority2, text);
        }
    }
    if (list.empty() || !provider)
        return;
    SVCollection collection;
    collection.add(svId, list);
    provider->provideSvAttributes(target, requester, collection);
}

template <class V>
void ZynClientObject::setSvAttribute(const ZynbusAddress& source, const ZynbusAddress& target, unsigned short svId,
                                     unsigned short id, V received)
{
    const Vorn::LocalSVAddress address(target.getVD(), target.getObject(), svId);
    const std::string missing = svAttributeMissing(target, svId, id, false);
    if (!zynInterface->svExists(address, Vorn::Admin)) {
        repeatedTrace(std::string(), "%s", missing.c_str());
        report(ZynEventLog::MissingAttribute, ZynEventLog::Priority2, missing);
        return;
    }
    try {
        Vorn::ZynValue value = zynInterface->getSVAttributeAsZynValue(address, id, Vorn::Admin);
        std::ostringstream trace;
        trace << "SET SV ATTRIBUTE " << static_cast<int>(target.getVD()) << ":" << target.getObject() << ": SV "
              << svId << ", ATTR ID " << id << " = ";
        if constexpr (std::is_same_v<V, const char*>) {
            const int type = value.getZynDataType();
            if (type == Vorn::BLOCK || type == Vorn::STRING || type == Vorn::BIGBLOCK)
                value.fromString(Vorn::ZynString(received ? received : ""));
            trace << (received ? received : "");
        } else {
            ZynConversionUtils::putNumber(value, received);
            trace << received;
        }
        zynInterface->setSVAttributeFromZynValue(address, id, value, originOf(source));
        trace << " ( " << ZynConversionUtils::utf8(value.toString()) << " )\n";
        repeatedTrace(std::string(), "%s", trace.str().c_str());
    } catch (...) {
        repeatedTrace(std::string(), "%s", missing.c_str());
        report(ZynEventLog::MissingAttribute, ZynEventLog::Priority2, missing);
    }
}

void ZynClientObject::svAttributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                              unsigned short svId, unsigned short id, int value)
{
    setSvAttribute(source, target, svId, id, value);
}

void ZynClientObject::svAttributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                              unsigned short svId, unsigned short id, double value)
{
    setSvAttribute(source, target, svId, id, value);
}

void ZynClientObject::svAttributeValueChanged(const ZynbusAddress& source, const ZynbusAddress& target,
                                              unsigned short svId, unsigned short id, const char* value)
{
    setSvAttribute(source, target, svId, id, value);
}
