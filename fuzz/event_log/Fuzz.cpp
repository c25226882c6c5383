// Bytes as a stored event-log entry: entries this unit wrote and entries a peer sent are
// read back the same way when a log is requested.
#include "network/agent/ZynEventLog.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zynbuslibrary::EventLogInfo entry;
    ZynEventLog::parseEvent(std::string(reinterpret_cast<const char*>(data), size), entry);
    return 0;
}
