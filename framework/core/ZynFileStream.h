#pragma once
// Streams over files, each beginning with the property header. Paths are the unit's
// paths; they are opened through platform::hostPath.
#include "framework/core/ZynStream.h"

#include <fstream>
#include <map>

namespace Vorn {

class ZynFileInputStream : public ZynStream {
public:
    // Opens the file and reads its header: the standard I/O failure when the file cannot
    // be opened or the header is cut short, ZynStreamVersionException when it has no
    // version or a newer one.
    explicit ZynFileInputStream(const char* path);
    ~ZynFileInputStream() override;

    // Reads exactly `length` bytes; the standard I/O failure when the file ends first.
    void read(void* buffer, unsigned int length) override;
    // Throws ZynStreamWriteException.
    void write(void* buffer, unsigned int length) override;
    unsigned int getProperty(unsigned int id) override;

private:
    std::fstream file;
    ZynStreamProperties properties;
};

class ZynFileOutputStream : public ZynStream {
public:
    // Creates or empties the file (the standard I/O failure when it cannot) and writes the
    // header.
    ZynFileOutputStream(const char* path, const std::map<unsigned int, unsigned int>& properties);
    // Closes the file if still open; a failure there goes unreported.
    ~ZynFileOutputStream() override;

    // Throws ZynStreamReadException.
    void read(void* buffer, unsigned int length) override;
    // A failing write, flush or close throws ZynStreamWriteException.
    void write(void* buffer, unsigned int length) override;
    void flush() override;
    unsigned int getProperty(unsigned int id) override;
    virtual void close();

private:
    std::fstream file;
    ZynStreamProperties properties;
};

}
