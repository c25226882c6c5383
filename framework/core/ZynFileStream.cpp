#include "framework/core/ZynFileStream.h"

#include "platform/core/Paths.h"

namespace Vorn {

namespace {
unsigned int propertyOrDefault(const ZynStreamProperties& properties, unsigned int id)
{
    unsigned int value = properties.getProperty(id);
    if (value != UNKNOWN_PROPERTY)
        return value;
    if (id == PROPERTY_VERSION_ID)
        return CURRENT_STREAM_VERSION;
    if (id == PROPERTY_STRING_MODE_ID)
        return 0;
    return UNKNOWN_PROPERTY;
}
}

ZynFileInputStream::ZynFileInputStream(const char* path)
{
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(platform::hostPath(path), std::ios::in | std::ios::binary);
    properties.deserialize(*this);
}

ZynFileInputStream::~ZynFileInputStream()
{
    file.exceptions(std::ios::goodbit);
    file.close();
}

void ZynFileInputStream::read(void* buffer, unsigned int length)
{
    if (length == 0)
        return;
    file.read(static_cast<char*>(buffer), length);
    readCounter += length;
}

void ZynFileInputStream::write(void*, unsigned int) { throw ZynStreamWriteException(); }

unsigned int ZynFileInputStream::getProperty(unsigned int id) { return propertyOrDefault(properties, id); }

ZynFileOutputStream::ZynFileOutputStream(const char* path, const std::map<unsigned int, unsigned int>& map)
    : properties(map)
{
    file.exceptions(std::ios::failbit | std::ios::badbit);
    file.open(platform::hostPath(path), std::ios::out | std::ios::trunc | std::ios::binary);
    // From here on failures are checked by hand and reported as stream write errors.
    file.exceptions(std::ios::goodbit);
    properties.serialize(*this);
}

ZynFileOutputStream::~ZynFileOutputStream()
{
    if (file.is_open())
        file.close();
}

void ZynFileOutputStream::read(void*, unsigned int) { throw ZynStreamReadException(); }

void ZynFileOutputStream::write(void* buffer, unsigned int length)
{
    writeCounter += length;
    if (!file.is_open())
        throw ZynStreamWriteException();
    file.write(static_cast<const char*>(buffer), length);
    if (!file)
        throw ZynStreamWriteException();
}

void ZynFileOutputStream::flush()
{
    file.flush();
    if (!file)
        throw ZynStreamWriteException();
}

unsigned int ZynFileOutputStream::getProperty(unsigned int id) { return propertyOrDefault(properties, id); }

void ZynFileOutputStream::close()
{
    if (!file.is_open())
        throw ZynStreamWriteException();
    file.close();
    if (!file)
        throw ZynStreamWriteException();
}

}
