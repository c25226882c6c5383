#pragma once
// The socket transport over shared memory: two one-directional channels through which a
// local process talks to the program. Each channel is one record: a process-shared mutex,
// two conditions, the unread count, the read offset and a 2000-byte data area.
#include "framework/core/ZynSocket.h"
#include "framework/core/ZynString.h"

#include <boost/interprocess/mapped_region.hpp>
#include <boost/interprocess/shared_memory_object.hpp>
#include <boost/interprocess/sync/interprocess_condition.hpp>
#include <boost/interprocess/sync/interprocess_mutex.hpp>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

namespace Vorn {

struct IPCRecord {
    static constexpr unsigned int dataSize = 2000;

    boost::interprocess::interprocess_mutex mutex;
    boost::interprocess::interprocess_condition dataReady;
    boost::interprocess::interprocess_condition spaceFree;
    uint32_t count;
    uint32_t offset;
    char data[dataSize];
};

// One channel. The mapping is shared by every call in progress, so that closing the
// channel while a thread is inside a read or write leaves that thread a valid record.
class IPCData {
public:
    struct Mapping {
        std::unique_ptr<boost::interprocess::shared_memory_object> memory;
        std::unique_ptr<boost::interprocess::mapped_region> region;
        IPCRecord* shared = nullptr;
        std::atomic<bool> closed { false };
    };

    IPCData(bool create, ZynString name);
    // Removes the shared-memory name if this channel was open; wakes nobody.
    ~IPCData();

    // Creating side: removes a stale object, creates it anew (mode 0600), sizes it to one
    // record and builds the record. Other side: attaches, refusing any other size.
    // Errors of the shared-memory library pass to the caller.
    void open();
    // Marks the channel closed, wakes every waiter and removes the name; the mapping goes
    // when the last call using it has left.
    void close();
    // Drops this side's use of the mapping without removing the name.
    void release();

    // The mapping in use, or null when the channel is not open.
    std::shared_ptr<Mapping> mapping();
    const std::string& objectName() const { return sharedName; }

private:
    bool create;
    ZynString name;
    std::string sharedName;
    std::mutex mappingMutex;
    std::shared_ptr<Mapping> current;
};

class BoostIPC : public BoostSocketBase {
public:
    // The creating side opens both channels at once (the shared-memory library's exception
    // when it cannot); the other side waits for connect().
    BoostIPC(ZynString name, bool creator);
    ~BoostIPC() override;

    // Non-creating side: attaches to both channels; prints "IPC connect fail" and stays
    // closed when that fails.
    void connect();
    // Returns after data arrived or a wait slice passed (0 bytes then: read again).
    unsigned int blockingRead(signed char* buffer, unsigned int size) override;
    // Sends in chunks of at most 2000 bytes, each into an empty channel. The non-creating
    // side gives up when the creator takes nothing for the write time-out.
    void blockingWrite(signed char* buffer, unsigned int size) override;
    void close() override;
    bool isOpen() override { return open.load() != 0; }
    bool hasFailed() const { return failed.load() != 0; }

    // The non-creating side's write time-out (60 s unless set).
    void setWriteTimeout(unsigned int milliseconds) { writeTimeoutMs = milliseconds; }

private:
    [[noreturn]] void fail(const char* line, bool pause);

    IPCData* txChannel;
    IPCData* rxChannel;
    std::atomic<int> open { 0 };
    std::atomic<int> failed { 0 };
    bool creator;
    unsigned int writeTimeoutMs = 60000;
};

}
