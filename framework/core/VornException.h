#pragma once
// The framework's exception family. Every class is the root plus constructors that build
// a fixed message from their arguments.
#include "framework/core/DAParameterIndex.h"
#include "framework/core/ZynString.h"

#include <exception>
#include <string>

namespace Vorn {

class VornException : public std::exception {
public:
    VornException() = default;
    explicit VornException(const std::string& text)
        : message(text)
    {
    }
    VornException(const VornException&) = default;
    VornException& operator=(const VornException&) = default;
    ~VornException() override = default;

    const char* what() const noexcept override { return message.c_str(); }
    // Appends a line break and the text to the message.
    void addInfo(const std::string& text);

protected:
    std::string message;
};

#define VORN_SIMPLE_EXCEPTION(Name, Base, Text)                                                                        \
    class Name : public Base {                                                                                         \
    public:                                                                                                            \
        Name() { message = Text; }                                                                                     \
    };

#define VORN_CATEGORY_EXCEPTION(Name)                                                                                  \
    class Name : public VornException {                                                                                \
    public:                                                                                                            \
        Name() = default;                                                                                              \
    };

VORN_SIMPLE_EXCEPTION(ZynValueTypeException, VornException, "ZynValue type missmatch")
VORN_SIMPLE_EXCEPTION(UnknownTypeException, VornException, "Unknown Zynbus type")
VORN_SIMPLE_EXCEPTION(ZynStreamWriteException, VornException, "Stream write error")
VORN_SIMPLE_EXCEPTION(ZynStreamVersionException, VornException, "Incompatible stream version")
VORN_SIMPLE_EXCEPTION(SocketException, VornException, "Socket exception")
VORN_SIMPLE_EXCEPTION(NoDAFactoryException, VornException, "Device has no device abstraction factory")
VORN_SIMPLE_EXCEPTION(ParentPoNotSetException, VornException, "PO parent not set.")
VORN_SIMPLE_EXCEPTION(ParentPoAlreadySetException, VornException, "PO parent already set.")
VORN_SIMPLE_EXCEPTION(ParentNodeNotSetException, VornException, "VD parent node not set.")
VORN_SIMPLE_EXCEPTION(ParentDeviceNotSetException, VornException, "Node parent device not set.")
VORN_SIMPLE_EXCEPTION(VenueTableContentException, VornException, "Invalid Venue Table")

VORN_CATEGORY_EXCEPTION(AttributeException)
VORN_CATEGORY_EXCEPTION(SVException)
VORN_CATEGORY_EXCEPTION(DAParameterException)
VORN_CATEGORY_EXCEPTION(DeviceAbstractionException)

#undef VORN_SIMPLE_EXCEPTION
#undef VORN_CATEGORY_EXCEPTION

class ZynStreamReadException : public VornException {
public:
    ZynStreamReadException();
    explicit ZynStreamReadException(int offset);
};

class SecurityException : public VornException {
public:
    explicit SecurityException(const std::string& reason);
};

class BadAttributeException : public AttributeException {
public:
    explicit BadAttributeException(unsigned short id);
    explicit BadAttributeException(const ZynString& name);
};

class BadAttributeTypeException : public AttributeException {
public:
    explicit BadAttributeTypeException(unsigned short id);
};

class DuplicateAttributeException : public AttributeException {
public:
    explicit DuplicateAttributeException(unsigned short id);
};

class BadSVException : public SVException {
public:
    explicit BadSVException(unsigned short id);
    explicit BadSVException(const ZynString& name);
};

class BadSVTypeException : public SVException {
public:
    explicit BadSVTypeException(unsigned short id);
    explicit BadSVTypeException(const ZynString& className);
};

class DuplicateSVException : public SVException {
public:
    explicit DuplicateSVException(unsigned short id);
    explicit DuplicateSVException(const ZynString& name);
};

class BadDAParameterException : public DAParameterException {
public:
    explicit BadDAParameterException(unsigned int id);
};

class BadDAParameterTypeException : public DAParameterException {
public:
    explicit BadDAParameterTypeException(unsigned int id);
};

class BadDAParameterIndexException : public DAParameterException {
public:
    BadDAParameterIndexException(unsigned int id, const DAParameterIndex& index);
};

class DuplicateDAParameterException : public VornException {
public:
    explicit DuplicateDAParameterException(unsigned int id);
};

class BadDeviceAbstractionException : public DeviceAbstractionException {
public:
    BadDeviceAbstractionException(unsigned int id, unsigned int requiredType, unsigned int actualType);
};

class BadDeviceAbstractionTypeException : public DeviceAbstractionException {
public:
    explicit BadDeviceAbstractionTypeException(const ZynString& typeName);
};

class DuplicateDeviceAbstractionException : public DeviceAbstractionException {
public:
    explicit DuplicateDeviceAbstractionException(unsigned int id);
};

class BadObjectException : public VornException {
public:
    explicit BadObjectException(unsigned int id);
    explicit BadObjectException(const ZynString& name);
};

class BadVDException : public VornException {
public:
    explicit BadVDException(unsigned char id);
    explicit BadVDException(const ZynString& name);
};

class BadProcessingObjectTypeException : public VornException {
public:
    explicit BadProcessingObjectTypeException(unsigned short classId);
    explicit BadProcessingObjectTypeException(const ZynString& className);
};

class UserNotFoundException : public VornException {
public:
    explicit UserNotFoundException(const ZynString& name);
    explicit UserNotFoundException(unsigned short userId);
};

class ConsoleException : public VornException {
public:
    explicit ConsoleException(ZynString text);
};

}

namespace VornKelverstone {

class OAKelverstoneException : public Vorn::VornException {
public:
    explicit OAKelverstoneException(const std::string& text);
};

}
