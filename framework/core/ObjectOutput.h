#pragma once
// Category output: texts tagged with a category and a number, turned into one line each on
// the standard output by a process-wide handler.
#include "framework/core/ZynStream.h"

#include <ostream>
#include <sstream>
#include <string>

namespace Vorn {

enum class ObjectOutputType : unsigned int {
    Object = 0,
    SV = 1,
    CC = 2,
    DSP = 3,
    XML = 4,
    Lua = 5,
    App = 6,
};

class ObjectOutputHandler {
public:
    virtual ~ObjectOutputHandler() = default;
    // Default: "Object12 : text" for the object-level categories, "XML : text" for the
    // others, nothing for an unknown category.
    virtual void handleText(ObjectOutputType type, unsigned int number, const std::string& text);
};

class ObjectOutputBuffer : public std::stringbuf {
public:
    ObjectOutputBuffer(ObjectOutputType type, unsigned int number);
    ~ObjectOutputBuffer() override = default;

protected:
    // Hands the text written since the last flush to the handler and empties the buffer.
    int sync() override;

private:
    ObjectOutputType type;
    unsigned int number;
};

class ObjectOutput : public std::ostream {
public:
    ObjectOutput(ObjectOutputType type, unsigned int number);
    // Text not flushed yet is discarded.
    ~ObjectOutput() override;

    static void handleText(ObjectOutputType type, unsigned int number, const std::string& text);

    static ObjectOutputHandler _defaultHandler;
    static ObjectOutputHandler* _handler;

private:
    ObjectOutputBuffer* buffer;
};

// Renders the typed writes of a stream as one line each on an object output.
class ZynbusOutputStream : public ZynStream {
public:
    explicit ZynbusOutputStream(ObjectOutput& output);
    ~ZynbusOutputStream() override = default;

    void writeZynByte(signed char value) override;
    void writeZynUByte(unsigned char value) override;
    void writeZynWord(short value) override;
    void writeZynUWord(unsigned short value) override;
    void writeZynLong(int value) override;
    void writeZynULong(unsigned int value) override;
    void writeZynLong64(long long value) override;
    void writeZynULong64(unsigned long long value) override;
    void writeZynFloat32(float value) override;
    void writeZynFloat64(double value) override;
    void writeZynString(const ZynString& value) override;
    void writeZynBlock(const ZynBlock& value) override;

private:
    ObjectOutput& output;
};

}
