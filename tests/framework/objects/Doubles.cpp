#include "tests/framework/objects/Doubles.h"

#include "framework/objects/TypedStream.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/objects/ZynTypeFactoryBase.h"

#include <map>

namespace Vorn::test {

bool isNumeric(ZynDataType type) { return type <= FLOAT64 || type >= UNITS; }

ZynValue clampValue(const ZynValue& value, const ZynValue& min, const ZynValue& max)
{
    if (!isNumeric(value.getZynDataType()))
        return value;
    if (value < min)
        return min;
    if (value > max)
        return max;
    return value;
}

// ---- attribute ----

TestAttribute::TestAttribute(ZynDataType type)
    : AttributeBase(0, "")
    , type(type)
    , min(type)
    , max(type)
    , value(type)
{
}

void TestAttribute::serialize(ZynStream& stream) const
{
    stream.writeZynUWord(id);
    stream.writeZynString(name);
    writeValuePayload(stream, min);
    writeValuePayload(stream, max);
    writeValuePayload(stream, value);
    stream.writeZynULong(static_cast<unsigned int>(enums.size()));
    for (const auto& text : enums)
        stream.writeZynString(text);
    stream.writeZynULong(static_cast<unsigned int>(properties.size()));
    for (const auto& entry : properties) {
        stream.writeZynString(entry.first);
        entry.second.serialize(stream);
    }
}

void TestAttribute::deserialize(ZynStream& stream)
{
    id = stream.readZynUWord();
    stream.readZynString(name);
    min = readValuePayload(stream, type);
    max = readValuePayload(stream, type);
    value = readValuePayload(stream, type);
    unsigned int count = stream.readZynULong();
    enums.clear();
    for (unsigned int i = 0; i < count; ++i) {
        ZynString text;
        stream.readZynString(text);
        enums.push_back(text);
    }
    if (stream.getProperty(PROPERTY_VERSION_ID) >= 9) {
        count = stream.readZynULong();
        properties.clear();
        for (unsigned int i = 0; i < count; ++i) {
            ZynString key;
            stream.readZynString(key);
            ZynValue v;
            v.deserialize(stream);
            properties[key] = v;
        }
    }
}

void TestAttribute::serializeValue(ZynStream& stream) const { value.serialize(stream); }

void TestAttribute::deserializeValue(ZynStream& stream)
{
    ZynValue v;
    v.deserialize(stream);
    if (v.getZynDataType() != type)
        throw BadAttributeTypeException(id);
    value = v;
}

ZynValue TestAttribute::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = properties.find(key);
    return it == properties.end() ? defaultValue : it->second;
}

void TestAttribute::setValueFromZynValue(const ZynValue& v)
{
    if (v.getZynDataType() == type) {
        value = clampValue(v, min, max);
        return;
    }
    setValueFromString(v.toString());
}

void TestAttribute::setValueFromDouble(double d)
{
    ZynValue v(type);
    v.fromDouble(d);
    value = clampValue(v, min, max);
}

void TestAttribute::setValueFromString(const ZynString& text)
{
    ZynValue v(type);
    v.fromString(text);
    value = clampValue(v, min, max);
}

// ---- parameter ----

TestDAParameter::TestDAParameter(ZynDataType type)
    : type(type)
    , min(type)
    , max(type)
    , defaultValue(type)
    , values(1, ZynValue(type))
{
}

TestDAParameter::TestDAParameter(ZynDataType type, unsigned int id, const ZynString& name, unsigned int flags,
                                 unsigned int portType, unsigned int width, unsigned int height,
                                 const ZynString& widthOption, const ZynString& heightOption, const ZynValue& min,
                                 const ZynValue& max, const ZynValue& defaultValue)
    : DAParameterBase(id, name, flags, portType, width, height, widthOption, heightOption)
    , type(type)
    , min(min)
    , max(max)
    , defaultValue(defaultValue)
    , values(elementCount, defaultValue)
{
}

void TestDAParameter::setSize(unsigned int w, unsigned int h)
{
    resizeBase(w, h);
    values.resize(elementCount, defaultValue);
}

const ZynValue& TestDAParameter::getValue(const DAParameterIndex& index) const
{
    unsigned int n = getIndex(index);
    if (n >= elementCount)
        throw BadDAParameterIndexException(id, index);
    return values[n];
}

bool TestDAParameter::setValue(const ZynValue& v, const DAParameterIndex& index)
{
    unsigned int n = getIndex(index);
    if (n >= elementCount)
        throw BadDAParameterIndexException(id, index);
    ZynValue stored = clampValue(v, min, max);
    bool changed = stored != values[n];
    values[n] = stored;
    if (!isSensor())
        dirty(index);
    callListeners(index, changed);
    return changed;
}

bool TestDAParameter::setValueFromDouble(double d, const DAParameterIndex& index)
{
    ZynValue v(type);
    v.fromDouble(d);
    return setValue(v, index);
}

bool TestDAParameter::setValueFromString(const ZynString& text, const DAParameterIndex& index)
{
    ZynValue v(type);
    v.fromString(text);
    return setValue(v, index);
}

bool TestDAParameter::setValueFromZynValue(const ZynValue& v, const DAParameterIndex& index)
{
    if (v.getZynDataType() != type)
        throw BadDAParameterTypeException(id);
    return setValue(v, index);
}

void TestDAParameter::serialize(ZynStream& stream) const
{
    serializeDescription(stream);
    writeValuePayload(stream, min);
    writeValuePayload(stream, max);
    writeValuePayload(stream, defaultValue);
    stream.writeZynULong(static_cast<unsigned int>(values.size()));
    for (const auto& v : values)
        writeValuePayload(stream, v);
}

void TestDAParameter::deserialize(ZynStream& stream)
{
    deserializeDescription(stream);
    min = readValuePayload(stream, type);
    max = readValuePayload(stream, type);
    defaultValue = readValuePayload(stream, type);
    // As the typed parameter: exactly one value per element, so that the stream bounds
    // what is built.
    unsigned int count = stream.readZynULong();
    if (count != elementCount)
        throw ZynStreamReadException();
    std::vector<ZynValue> read;
    for (unsigned int i = 0; i < count; ++i)
        read.push_back(readValuePayload(stream, type));
    values = std::move(read);
}

void TestDAParameter::serializeValue(ZynStream& stream, const DAParameterIndex& index) const
{
    getValue(index).serialize(stream);
}

void TestDAParameter::deserializeValue(ZynStream& stream, const DAParameterIndex& index)
{
    ZynValue v;
    v.deserialize(stream);
    if (v.getZynDataType() != type)
        throw ZynValueTypeException();
    setValue(v, index);
}

// ---- parameter definition ----

TestDAParameterDefinition::TestDAParameterDefinition(ZynDataType type)
    : type(type)
    , min(type)
    , max(type)
    , defaultValue(type)
{
}

TestDAParameterDefinition::TestDAParameterDefinition(ZynDataType type, unsigned int id, const ZynString& name,
                                                     unsigned int flags, unsigned int width, unsigned int height,
                                                     const ZynValue& min, const ZynValue& max,
                                                     const ZynValue& defaultValue)
    : DAParameterDefinitionBase(id, name, flags, width, height, "", "")
    , type(type)
    , min(min)
    , max(max)
    , defaultValue(defaultValue)
{
}

DAParameterBase* TestDAParameterDefinition::createParameter()
{
    return new TestDAParameter(type, id, name, flags, portType, width, height, widthOption, heightOption, min, max,
                               defaultValue);
}

void TestDAParameterDefinition::serialize(ZynStream& stream) const
{
    DAParameterDefinitionBase::serialize(stream);
    writeValuePayload(stream, min);
    writeValuePayload(stream, max);
    writeValuePayload(stream, defaultValue);
}

void TestDAParameterDefinition::deserialize(ZynStream& stream)
{
    DAParameterDefinitionBase::deserialize(stream);
    min = readValuePayload(stream, type);
    max = readValuePayload(stream, type);
    defaultValue = readValuePayload(stream, type);
}

// ---- factories ----

namespace {

class TestTypeFactory final : public ZynTypeFactoryBase {
public:
    explicit TestTypeFactory(ZynDataType type)
        : type(type)
    {
    }
    // Attributes and parameters are the doubles; the typed definitions are the real ones.
    AttributeBase* createAttribute() override { return new TestAttribute(type); }
    ZynValueEntryBase* createZynValueEntry() override { return builtIn()->createZynValueEntry(); }
    AttributeDefinitionBase* createAttributeDefinition() override { return builtIn()->createAttributeDefinition(); }
    DAParameterValueDefinitionBase* createDAParameterValueDefinition() override
    {
        return builtIn()->createDAParameterValueDefinition();
    }
    SVDefinitionBase* createSVDefinition() override { return builtIn()->createSVDefinition(); }
    PropertyInstanceDefinitionBase* createPropertyInstanceDefinition() override
    {
        return builtIn()->createPropertyInstanceDefinition();
    }
    DAParameterBase* createDAParameter() override { return new TestDAParameter(type); }
    DAParameterDefinitionBase* createDAParameterDefinition() override { return new TestDAParameterDefinition(type); }
    const char* getTypeName() override { return getDataTypeName(type); }
    ZynTypeFactoryBase* builtIn() const { return getBuiltInTypeFactory(type); }
    ZynDataType type;
};

ZynTypeFactoryBase* testTypeFactory(ZynDataType id)
{
    static std::map<int, TestTypeFactory*> factories;
    if (!isValidDataType(id))
        throw UnknownTypeException();
    auto& factory = factories[id];
    if (!factory) {
        static std::vector<std::unique_ptr<TestTypeFactory>> owned;
        owned.emplace_back(new TestTypeFactory(id));
        factory = owned.back().get();
    }
    return factory;
}

// Every program that links the doubles reads typed attributes and parameters as doubles.
[[maybe_unused]] const bool testFactoriesInstalled = (setTypeFactoryLookup(&testTypeFactory), true);

}

}

namespace Vorn::test {

// ---- state variable ----

TestSV::TestSV(ZynObject* owner, unsigned short id, ZynDataType type, unsigned int flags, unsigned short classId)
    : SVBase(id, SVBase::ENABLED | SVBase::USE_MIN_OUT | SVBase::USE_MAX_OUT)
    , owner(owner)
    , type(type)
    , flags(flags)
    , classId(classId)
    , value(type)
    , min(type)
    , max(type)
    , defaultValue(type)
{
    if (isNumeric(type)) {
        min.fromDouble(-1000);
        max.fromDouble(1000);
    }
}

void TestSV::setValue(const ZynValue& v, const GlobalAddress& caller, bool notify)
{
    if (!owner->checkSVPermissions(caller, id, 0x20000))
        throw SecurityException("user cannot set sv");
    if (owner->isValidationEnabled() && !isEnabled())
        return;
    ZynValue newValue = v;
    if (notify && owner->isValidationEnabled() && !isSensor())
        owner->validateSVChange(*this, newValue, caller);
    newValue = clampValue(newValue, min, max);
    bool changed = newValue != value;
    value = newValue;
    if (notify)
        owner->onSVChange(*this, changed, caller);
}

void TestSV::setValueFromUnits(double units, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromUnits(units), caller, notify);
}

void TestSV::bumpValueFromUnits(double units, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromUnits(value.toDouble() + units), caller, notify);
}

double TestSV::getValueAsUnits(const GlobalAddress& caller, bool notify)
{
    return getValueAsZynValue(caller, notify).toDouble();
}

void TestSV::setValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromNormalized(fraction), caller, notify);
}

void TestSV::bumpValueFromNormalized(double fraction, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromUnits(value.toDouble() + fraction), caller, notify);
}

double TestSV::getValueAsNormalized(const GlobalAddress& caller, bool notify)
{
    return getValueAsZynValue(caller, notify).toDouble();
}

void TestSV::setValueFromZynValue(const ZynValue& v, const GlobalAddress& caller, bool notify)
{
    if (v.getZynDataType() == type)
        setValue(v, caller, notify);
    else
        setValueFromString(v.toString(), caller, notify);
}

void TestSV::bumpValueFromSteps(int steps, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromUnits(value.toDouble() + steps), caller, notify);
}

void TestSV::serialize(ZynStream& stream)
{
    SVBase::serialize(stream);
    writeValuePayload(stream, value);
}

void TestSV::deserialize(ZynStream& stream)
{
    SVBase::deserialize(stream);
    value = readValuePayload(stream, type);
}

void TestSV::serializeValue(ZynStream& stream) { value.serialize(stream); }

void TestSV::deserializeValue(ZynStream& stream, const GlobalAddress& caller)
{
    ZynValue v;
    v.deserialize(stream);
    setValueFromZynValue(v, caller, true);
}

ZynValue TestSV::getValueAsZynValue(const GlobalAddress& caller, bool notify)
{
    if (!owner->checkSVPermissions(caller, id, 0x10000))
        throw SecurityException("user cannot read sv");
    if (notify)
        owner->onSVRead(id, *this);
    return value;
}

ZynValue TestSV::getAttributeAsZynValue(unsigned short attributeId)
{
    switch (attributeId) {
    case 1: return ZynValue(getName());
    case 2: return min;
    case 3: return max;
    case 6: return defaultValue;
    case 10: return ZynValue(attribute10Byte);
    case 0xFFFF: return ZynValue(instanceFlags);
    default: throw BadAttributeException(attributeId);
    }
}

void TestSV::setAttributeFromZynValue(unsigned short attributeId, const ZynValue& v, const GlobalAddress&)
{
    switch (attributeId) {
    case 1: setName(v.toString()); break;
    case 2: min = v; break;
    case 3: max = v; break;
    case 6: defaultValue = v; break;
    case 10: attribute10Byte = static_cast<unsigned char>(v.toDouble()); break;
    case 0xFFFF: instanceFlags = static_cast<unsigned short>(v.toDouble()); break;
    default: throw BadAttributeException(attributeId);
    }
}

void TestSV::setValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromString(text), caller, notify);
}

void TestSV::bumpValueFromString(const ZynString& text, const GlobalAddress& caller, bool notify)
{
    setValue(getZynValueFromUnits(value.toDouble() + getZynValueFromString(text).toDouble()), caller, notify);
}

ZynString TestSV::getValueAsString(const GlobalAddress& caller, const ControlLawStringFormat&, bool notify)
{
    return getValueAsZynValue(caller, notify).toString();
}

ZynValue TestSV::getZynValueFromNormalized(double fraction) { return getZynValueFromUnits(fraction); }

ZynValue TestSV::getZynValueFromUnits(double units)
{
    ZynValue v(type);
    v.fromDouble(units);
    return v;
}

ZynValue TestSV::getZynValueFromString(const ZynString& text)
{
    ZynValue v(type);
    v.fromString(text);
    return v;
}

// ---- definitions and structure ----

ZynValue TestLayoutDefinition::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = properties.find(key);
    return it == properties.end() ? defaultValue : it->second;
}

ZynValue TestDADefinition::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = properties.find(key);
    return it == properties.end() ? defaultValue : it->second;
}

TestStructure::TestStructure(const TestStructure& other)
    : ZynObjectStructureBase()
    , svs(other.svs)
    , properties(other.properties)
    , definitions(other.definitions)
{
}

void TestStructure::init(ZynObject* object, DeviceAbstractionFactory*, const LocalObjectAddress&,
                         const ZynObjectSettings& settings, std::map<LocalDeviceAbstractionAddress, DeviceAbstraction*>&)
{
    parentObject = object;
    ++initCount;
    for (const auto& recipe : svs) {
        auto* sv = new TestSV(object, recipe.id, recipe.type, recipe.flags, recipe.classId);
        sv->initBase(recipe.name, "");
        object->addSV(sv, recipe.name);
        ZynValue initial;
        if (settings.findSVValue(recipe.id, initial) || settings.findSVValue(recipe.name, initial))
            sv->setValueFromZynValue(initial, Admin, false);
    }
}

unsigned short TestStructure::findSV(const ZynString& name) const { throw BadSVException(name); }

ZynValue TestStructure::getProperty(const ZynString& key, const ZynValue& defaultValue) const
{
    auto it = properties.find(key);
    return it == properties.end() ? defaultValue : it->second;
}

void TestStructure::serializeStructure(ZynStream& stream) const
{
    stream.writeZynULong(static_cast<unsigned int>(svs.size()));
    for (const auto& recipe : svs) {
        stream.writeZynUWord(recipe.id);
        stream.writeZynString(recipe.name);
        stream.writeZynUByte(static_cast<unsigned char>(recipe.type));
        stream.writeZynULong(recipe.flags);
        stream.writeZynUWord(recipe.classId);
    }
}

void TestStructure::deserializeStructure(ZynStream& stream, ZynObject* object)
{
    parentObject = object;
    svs.clear();
    unsigned int count = stream.readZynULong();
    for (unsigned int i = 0; i < count; ++i) {
        SVRecipe recipe;
        recipe.id = stream.readZynUWord();
        stream.readZynString(recipe.name);
        unsigned char type = stream.readZynUByte();
        if (!isValidDataType(type))
            throw ZynStreamReadException();
        recipe.type = static_cast<ZynDataType>(type);
        recipe.flags = stream.readZynULong();
        recipe.classId = stream.readZynUWord();
        svs.push_back(recipe);
    }
}

void TestStructure::serializeSV(ZynStream& stream, SVBase& sv) const
{
    unsigned int uniqueId = 0;
    for (size_t i = 0; i < svs.size(); ++i)
        if (svs[i].id == sv.getId())
            uniqueId = static_cast<unsigned int>(i) + 1;
    stream.writeZynULong(uniqueId);
    stream.writeZynUWord(sv.getId());
    sv.serialize(stream);
}

SVBase* TestStructure::deserializeSV(ZynStream& stream)
{
    unsigned int uniqueId = stream.readZynULong();
    unsigned short svId = stream.readZynUWord();
    if (uniqueId == 0 || uniqueId > svs.size())
        throw VornException("Serialization error : SV definition not found.");
    const SVRecipe& recipe = svs[uniqueId - 1];
    std::unique_ptr<TestSV> sv(new TestSV(parentObject, svId, recipe.type, recipe.flags, recipe.classId));
    sv->deserialize(stream);
    return sv.release();
}

void TestStructure::serializeAttribute(ZynStream& stream, const AttributeBase& attribute) const
{
    stream.writeZynByte(0);
    AttributeBase::serializeAttribute(stream, attribute);
}

AttributeBase* TestStructure::deserializeAttribute(ZynStream& stream)
{
    if (stream.readZynByte() != 0)
        throw VornException("Serialization error : Attribute definition not found.");
    return AttributeBase::deserializeAttribute(stream);
}

DefinitionBase* TestStructure::getDefinition(unsigned int uniqueId) const
{
    for (const auto& definition : *definitions)
        if (definition->getUniqueId() == uniqueId)
            return definition.get();
    return nullptr;
}

ZynObject* TestStructure::getParentObject() const
{
    if (!parentObject)
        throw ParentPoNotSetException();
    return parentObject;
}

double TestScriptEngine::evaluate(const ZynString& expression, ScriptVariableContext* context, double defaultValue)
{
    if (expression != "sv*2" && expression != "sv+1")
        return defaultValue;
    for (ScriptVariableContext* c = context; c; c = c->getParentContext())
        if (c->hasVariable("sv")) {
            double sv = c->getVariable("sv").toDouble();
            return expression == "sv*2" ? sv * 2 : sv + 1;
        }
    return defaultValue;
}

void installDoubles()
{
    setTypeFactoryLookup(&testTypeFactory);
    ZynObjectFactory::setDefaultStructureMaker([] { return new TestStructure(); });
}

}
