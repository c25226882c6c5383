#include "framework/core/ObjectOutput.h"

#include <iostream>

namespace Vorn {

void ObjectOutputHandler::handleText(ObjectOutputType type, unsigned int number, const std::string& text)
{
    static const char* const prefixes[] = { "Object", "SV    ", "CC    ", "DSP   ", "XML : ", "Lua : ", "App : " };
    unsigned int t = static_cast<unsigned int>(type);
    if (t <= 3) {
        std::cout << prefixes[t] << number << " : " << text << "\n";
        std::cout.flush();
    } else if (t <= 6) {
        std::cout << prefixes[t] << text << "\n";
        std::cout.flush();
    }
}

ObjectOutputBuffer::ObjectOutputBuffer(ObjectOutputType type, unsigned int number)
    : type(type)
    , number(number)
{
}

int ObjectOutputBuffer::sync()
{
    std::string text = str();
    ObjectOutput::handleText(type, number, text);
    str(std::string());
    return 0;
}

ObjectOutputHandler ObjectOutput::_defaultHandler;
ObjectOutputHandler* ObjectOutput::_handler = &ObjectOutput::_defaultHandler;

ObjectOutput::ObjectOutput(ObjectOutputType type, unsigned int number)
    : std::ostream(nullptr)
    , buffer(new ObjectOutputBuffer(type, number))
{
    rdbuf(buffer);
}

ObjectOutput::~ObjectOutput()
{
    rdbuf(nullptr);
    delete buffer;
}

void ObjectOutput::handleText(ObjectOutputType type, unsigned int number, const std::string& text)
{
    _handler->handleText(type, number, text);
}

ZynbusOutputStream::ZynbusOutputStream(ObjectOutput& output)
    : output(output)
{
}

void ZynbusOutputStream::writeZynByte(signed char v) { output << "ZynByte " << static_cast<int>(v) << std::endl; }
void ZynbusOutputStream::writeZynUByte(unsigned char v)
{
    output << "ZynUByte " << static_cast<unsigned int>(v) << std::endl;
}
void ZynbusOutputStream::writeZynWord(short v) { output << "ZynWord " << v << std::endl; }
void ZynbusOutputStream::writeZynUWord(unsigned short v) { output << "ZynUWord " << v << std::endl; }
void ZynbusOutputStream::writeZynLong(int v) { output << "ZynLong " << v << std::endl; }
void ZynbusOutputStream::writeZynULong(unsigned int v) { output << "ZynULong " << v << std::endl; }
void ZynbusOutputStream::writeZynLong64(long long v) { output << "ZynLong64 " << v << std::endl; }
void ZynbusOutputStream::writeZynULong64(unsigned long long v) { output << "ZynULong64 " << v << std::endl; }
void ZynbusOutputStream::writeZynFloat32(float v) { output << "ZynFloat32 " << v << std::endl; }
void ZynbusOutputStream::writeZynFloat64(double v) { output << "ZynFloat64 " << v << std::endl; }
void ZynbusOutputStream::writeZynString(const ZynString& v)
{
    output << "ZynString " << static_cast<const std::string&>(v) << std::endl;
}
void ZynbusOutputStream::writeZynBlock(const ZynBlock& v) { output << "ZynBlock " << v.size() << "bytes" << std::endl; }

}
