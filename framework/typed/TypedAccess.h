#pragma once
// Typed reads and writes of an object's own state variables and attributes by id, as the
// administrator: product objects set and read their members with plain values. The
// setters take the object model's full change road, so bindings, callbacks and
// subscribers see the change with Admin as its origin.
#include "framework/core/VornException.h"
#include "framework/core/ZynValue.h"
#include "framework/objects/AttributeBase.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"

#include <iostream>

namespace Vorn {

namespace typedaccess {
// Writes "Bad Sv Type, Should be <type>" and its line end to standard output.
void reportBadSVType(const SVBase& sv);
}

// Sets the state variable from a value of T; a value of another type is converted by the
// state variable. A type mismatch raised on the way becomes BadSVTypeException.
template <typename T>
void setSVValue(ZynObject& object, unsigned short id, const T& value)
{
    SVBase* sv = object.findSV(id, Admin);
    try {
        FastZynValue<T> wrapped(value);
        sv->setValueFromZynValue(wrapped, Admin, true);
    } catch (const ZynValueTypeException&) {
        typedaccess::reportBadSVType(*sv);
        throw BadSVTypeException(id);
    }
}

// The state variable's value as T; a state variable of another type throws
// BadSVTypeException.
template <typename T>
T getSVValue(ZynObject& object, unsigned short id)
{
    SVBase* sv = object.findSV(id, Admin);
    try {
        ZynValue value = sv->getValueAsZynValue(Admin, true);
        return value.get<T>();
    } catch (const ZynValueTypeException&) {
        typedaccess::reportBadSVType(*sv);
        throw BadSVTypeException(id);
    }
}

// Sets the attribute from a value of T (another type through its text) and reports the
// change with Admin as origin.
template <typename T>
void setAttributeValue(ZynObject& object, unsigned short id, const T& value)
{
    if (!object.checkPermissions(Admin, 0x2))
        throw SecurityException("User cannot change attribute");
    AttributeBase* attribute = object.findAttribute(id);
    try {
        FastZynValue<T> wrapped(value);
        attribute->setValueFromZynValue(wrapped);
        object.onAttributeChange(id, *attribute, Admin);
    } catch (const ZynValueTypeException&) {
        throw BadAttributeTypeException(id);
    }
}

// The attribute's value as T; an attribute of another type throws
// BadAttributeTypeException.
template <typename T>
T getAttributeValue(ZynObject& object, unsigned short id)
{
    AttributeBase* attribute = object.findAttribute(id);
    try {
        ZynValue value = attribute->getValueAsZynValue();
        return value.get<T>();
    } catch (const ZynValueTypeException&) {
        throw BadAttributeTypeException(id);
    }
}

}
