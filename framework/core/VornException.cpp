#include "framework/core/VornException.h"

#include <sstream>

namespace Vorn {

namespace {
template <typename... Parts>
std::string join(const Parts&... parts)
{
    std::ostringstream out;
    (out << ... << parts);
    return out.str();
}
const std::string& text(const ZynString& s) { return s; }
}

void VornException::addInfo(const std::string& text)
{
    message += "\n";
    message += text;
}

ZynStreamReadException::ZynStreamReadException() { message = "Stream read error"; }
ZynStreamReadException::ZynStreamReadException(int offset) { message = join("Stream read error at offset ", offset); }

SecurityException::SecurityException(const std::string& reason) { message = "Security exception : " + reason; }

BadAttributeException::BadAttributeException(unsigned short id)
{
    message = join("Attribute not found. Attrib id = ", id);
}
BadAttributeException::BadAttributeException(const ZynString& name)
{
    message = join("Attribute not found. Attrib name = ", text(name));
}
BadAttributeTypeException::BadAttributeTypeException(unsigned short id)
{
    message = join("Attribute type missmatch. Attrib id = ", id);
}
DuplicateAttributeException::DuplicateAttributeException(unsigned short id)
{
    message = join("Duplicate attribute found. Attrib id = ", id);
}

BadSVException::BadSVException(unsigned short id) { message = join("SV not found. SV id = ", id); }
BadSVException::BadSVException(const ZynString& name) { message = join("SV not found. SV name = ", text(name)); }
BadSVTypeException::BadSVTypeException(unsigned short id) { message = join("SV type missmatch. SV id = ", id); }
BadSVTypeException::BadSVTypeException(const ZynString& className)
{
    message = join("SV type missmatch. SV className = ", text(className));
}
DuplicateSVException::DuplicateSVException(unsigned short id) { message = join("SV already exists. SV id = ", id); }
DuplicateSVException::DuplicateSVException(const ZynString& name)
{
    message = join("SV already exists. SV name = ", text(name));
}

BadDAParameterException::BadDAParameterException(unsigned int id)
{
    message = join("Control not found. Control ID = ", id);
}
BadDAParameterTypeException::BadDAParameterTypeException(unsigned int id)
{
    message = join("Incorrect control type. Control ID = ", id);
}
BadDAParameterIndexException::BadDAParameterIndexException(unsigned int id, const DAParameterIndex& index)
{
    message = join("Control index out of bounds. Control ID = ", id, "Index = ", index.column, ", ", index.row);
}
DuplicateDAParameterException::DuplicateDAParameterException(unsigned int id)
{
    message = join("Duplicate control found. Control ID = ", id);
}

BadDeviceAbstractionException::BadDeviceAbstractionException(unsigned int id, unsigned int required,
                                                             unsigned int actual)
{
    if (actual == 0)
        message = join("Missing device abstraction. Id = ", id);
    else
        message = join("Incorrect device abstraction. Id = ", id, ". Required ", required, ". Actual ", actual, ".");
}
BadDeviceAbstractionTypeException::BadDeviceAbstractionTypeException(const ZynString& typeName)
{
    message = join("Unknown device abstraction type = ", text(typeName));
}
DuplicateDeviceAbstractionException::DuplicateDeviceAbstractionException(unsigned int id)
{
    message = join("Duplicate device abstraction. Id = ", id);
}

BadObjectException::BadObjectException(unsigned int id) { message = join("Object not found. Object id = ", id); }
BadObjectException::BadObjectException(const ZynString& name)
{
    message = join("Object not found. Object id = ", text(name));
}

BadVDException::BadVDException(unsigned char id) { message = join("VD not found. VD id = ", unsigned(id)); }
BadVDException::BadVDException(const ZynString& name) { message = join("VD not found. VD name = ", text(name)); }

BadProcessingObjectTypeException::BadProcessingObjectTypeException(unsigned short classId)
{
    message = join("Unknown processing object type = ", classId);
}
BadProcessingObjectTypeException::BadProcessingObjectTypeException(const ZynString& className)
{
    message = join("Unknown processing object type = ", text(className));
}

UserNotFoundException::UserNotFoundException(const ZynString& name)
{
    message = join("User not found : ", text(name));
}
UserNotFoundException::UserNotFoundException(unsigned short) { message = "User not found"; }

ConsoleException::ConsoleException(ZynString text) { message = std::move(text); }

}

namespace VornKelverstone {

OAKelverstoneException::OAKelverstoneException(const std::string& text)
{
    message = "OpenArchitectureException:" + text;
}

}
