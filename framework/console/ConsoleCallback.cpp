#include "framework/console/ConsoleCallback.h"

#include "framework/core/ZynConvert.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"

namespace Vorn {

namespace {

constexpr unsigned int readSVPermission = 0x10000;
constexpr unsigned int seeObjectPermission = 0x1;
constexpr unsigned short enableAttributeId = 0xFFFF;

ZynString number(double value)
{
    ZynString out;
    toString(value, out, StringFormat(6, StringFormat::STRIP_ZEROS));
    return out;
}

}

ConsoleCallback::ConsoleCallback(Console& console, const ZynString& pathText, const LocalObjectAddress& object,
                                 unsigned int deviceId, unsigned short attributeId, bool throttled, bool reportAsSet,
                                 bool oneShot)
    : ConsoleCallback(console, pathText, false, throttled, reportAsSet, oneShot, false)
{
    key.object = object;
    key.deviceId = deviceId;
    key.attributeId = attributeId;
}

ConsoleCallback::ConsoleCallback(Console& console, const ZynString& pathText, const LocalObjectAddress& object,
                                 unsigned int deviceId, unsigned short svId, SvValueType valueType, bool throttled,
                                 bool reportAsSet, bool oneShot, bool changesOnly)
    : ConsoleCallback(console, pathText, true, throttled, reportAsSet, oneShot, changesOnly)
{
    key.object = object;
    key.deviceId = deviceId;
    key.svId = svId;
    key.valueType = valueType;
}

ConsoleCallback::ConsoleCallback(Console& console, const ZynString& pathText, bool svCallback, bool throttled,
                                 bool reportAsSet, bool oneShot, bool changesOnly)
    : owner(&console)
    , pathText(pathText)
    , svCallback(svCallback)
    , throttled(throttled)
    , reportAsSet(reportAsSet)
    , oneShot(oneShot)
    , changesOnly(changesOnly)
{
    format.flags = ControlLawStringFormat::STRIP_ZEROS | ControlLawStringFormat::APPEND_UNITS;
    setEnabled(true);
}

ConsoleCallback::~ConsoleCallback() { setEnabled(false); }

ObjectCallbackOwner* ConsoleCallback::getOwner() { return owner; }

ZynString ConsoleCallback::toString() { return ZynString("Console callback ") + pathText; }

int ConsoleCallback::getType() const { return svCallback && key.valueType <= SV_SENSOR ? 1 : 0; }

void ConsoleCallback::getObjectPath(ZynObject* object, ZynString& text)
{
    if (object->getObjectId() != 0)
        getObjectPath(object->getParentObject(), text);
    text += object->getName();
    text += owner->getSeparatorText();
}

void ConsoleCallback::appendSvName(ZynObject& object, SVBase& sv)
{
    lineBuffer += owner->getRootText();
    getObjectPath(&object, lineBuffer);
    lineBuffer += SVString;
    lineBuffer += owner->getSeparatorText();
    lineBuffer += sv.getName();
}

void ConsoleCallback::onSvChange(ZynObject& object, SVBase& sv, bool changed, const GlobalAddress&)
{
    if (!svCallback || !isEnabled())
        return;
    const int view = key.valueType;
    const bool dropped = (!changed && changesOnly && !sv.isEvent())
        || (view <= SV_SENSOR && (sv.getId() != key.svId || object.getLocalAddress() != key.object))
        || !object.checkSVPermissions(owner->getAddress(), sv.getId(), readSVPermission);
    if (dropped) {
        lineBuffer.clear();
        return;
    }
    const GlobalAddress& me = owner->getAddress();
    const ZynString& q = owner->getQuoteText();
    auto text = [&]() { return sv.getValueAsString(me, format, true); };
    auto units = [&]() { return number(sv.getValueAsUnits(me, true)); };
    auto percent = [&]() { return number(sv.getValueAsNormalized(me, true) * 100.0) + svPercentString; };
    auto raw = [&]() { return sv.getValueAsZynValue(me, true).toString(); };
    auto all = [&]() {
        return text() + q + " " + q + units() + q + " " + q + percent() + q + " " + q + raw();
    };

    lineBuffer = reportAsSet ? "set " : "get ";
    lineBuffer += q;
    if (view <= SV_SENSOR) {
        lineBuffer += pathText;
    } else {
        appendSvName(object, sv);
        if (view > ALL_SVS_VALUE) {
            lineBuffer += owner->getSeparatorText();
            lineBuffer += valueTypeWord(static_cast<SvValueType>(view));
        }
    }
    lineBuffer += q + " " + q;
    switch (view) {
    case SV_MIN:
    case SV_MAX:
        lineBuffer += sv.getStringFromZynValue(sv.getAttributeAsZynValue(ZynString(view == SV_MIN ? "Min" : "Max")),
                                               ControlLawStringFormat());
        break;
    case SV_ENABLED:
        lineBuffer += sv.isEnabled() ? trueString : falseString;
        break;
    case SV_STEP:
        break;
    case SV_TYPE:
        lineBuffer += getDataTypeName(sv.getZynDataType());
        break;
    case SV_SENSOR:
        lineBuffer += sv.isSensor() ? trueString : falseString;
        break;
    case SV_FLOAT:
    case ALL_SVS_FLOAT:
        lineBuffer += units();
        break;
    case SV_PERCENT:
    case ALL_SVS_PERCENT:
        lineBuffer += percent();
        break;
    case SV_REAL:
    case ALL_SVS_REAL:
        lineBuffer += raw();
        break;
    case SV_ALL:
    case ALL_SVS_ALL:
        lineBuffer += all();
        break;
    default:
        lineBuffer += text();
        break;
    }
    lineBuffer += q + "\n";
    send();
}

void ConsoleCallback::onSvAttributeChange(ZynObject& object, SVBase& sv, unsigned short attributeId,
                                          const GlobalAddress&)
{
    if (!svCallback || sv.getId() != key.svId || attributeId != enableAttributeId)
        return;
    if (!object.checkSVPermissions(owner->getAddress(), sv.getId(), readSVPermission))
        return;
    const ZynString& q = owner->getQuoteText();
    ZynString saved;
    saved.swap(lineBuffer);
    lineBuffer = "set " + q;
    appendSvName(object, sv);
    lineBuffer += owner->getSeparatorText() + enabledString + q + " " + q + (sv.isEnabled() ? trueString : falseString)
        + q + "\n";
    owner->callback(lineBuffer);
    lineBuffer.swap(saved);
}

void ConsoleCallback::onAttributeChange(ZynObject& object, AttributeBase& attribute, const GlobalAddress&)
{
    if (svCallback || !isEnabled() || attribute.getId() != key.attributeId)
        return;
    if (!object.checkPermissions(owner->getAddress(), seeObjectPermission))
        return;
    const ZynString& q = owner->getQuoteText();
    lineBuffer = reportAsSet ? "set " : "get ";
    lineBuffer += q + owner->getRootText();
    getObjectPath(&object, lineBuffer);
    lineBuffer += ATString + owner->getSeparatorText() + attribute.getName() + q + " " + q
        + attribute.getValueAsString() + q + "\n";
    send();
}

void ConsoleCallback::send()
{
    if (!awaitingAck || !throttled) {
        owner->callback(lineBuffer);
        awaitingAck = true;
    } else {
        pendingLine = lineBuffer;
    }
    if (oneShot)
        setEnabled(false);
    lineBuffer.clear();
}

void ConsoleCallback::responseReceived()
{
    if (awaitingAck && !pendingLine.empty() && throttled) {
        owner->callback(pendingLine);
        pendingLine.clear();
    } else {
        awaitingAck = false;
    }
}

template <class Address>
bool SVLock<Address>::applies(ZynObject& object, SVBase& sv, const GlobalAddress& caller)
{
    if (caller.equals(holder))
        return false;
    if (allSvs)
        return true;
    return &object == getObject() && sv.getId() == svId;
}

template <class Address>
void SVLock<Address>::onSvValidate(ZynObject& object, SVBase& sv, ZynValue& value, const GlobalAddress& caller)
{
    if (applies(object, sv, caller))
        value = sv.getValueAsZynValue(caller, true);
}

template <class Address>
bool SVLock<Address>::isLocked(ZynObject& object, SVBase& sv, const GlobalAddress& caller)
{
    return applies(object, sv, caller);
}

template class SVLock<ConsoleAddress>;

ConsoleLock::ConsoleLock(Console& console, unsigned short svId, bool allSvs, const ZynString& pathText)
    : SVLock<ConsoleAddress>(svId, allSvs, console.getAddress())
    , owner(&console)
    , pathText(pathText)
{
}

ObjectCallbackOwner* ConsoleLock::getOwner() { return owner; }

ZynString ConsoleLock::toString() { return ZynString("Console lock ") + pathText; }

}
