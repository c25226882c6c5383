#include "framework/core/BoostIPC.h"

#include "framework/core/VornException.h"

#include <boost/date_time/posix_time/posix_time_types.hpp>
#include <boost/interprocess/exceptions.hpp>
#include <boost/interprocess/permissions.hpp>
#include <boost/interprocess/sync/scoped_lock.hpp>

#include <chrono>
#include <cstring>
#include <iostream>
#include <thread>

namespace Vorn {

namespace bip = boost::interprocess;

namespace {
// Waits are cut into slices so that a close of this side, whose wake-up may come just
// before the wait begins, is seen within one slice.
constexpr unsigned int waitSliceMs = 200;
// A peer that holds the record's mutex this long is taken as gone.
constexpr unsigned int lockTimeoutMs = 60000;

boost::posix_time::ptime inMs(unsigned int ms)
{
    return boost::posix_time::microsec_clock::universal_time() + boost::posix_time::milliseconds(ms);
}

// The counters live in memory the other process writes: never trust them.
bool recordIsSane(const IPCRecord& r)
{
    return r.count <= IPCRecord::dataSize && r.offset <= IPCRecord::dataSize
        && r.offset + r.count <= IPCRecord::dataSize;
}
}

IPCData::IPCData(bool create, ZynString name)
    : create(create)
    , name(std::move(name))
    , sharedName(this->name + "Shared")
{
}

IPCData::~IPCData()
{
    std::shared_ptr<Mapping> m;
    {
        std::lock_guard<std::mutex> lock(mappingMutex);
        m.swap(current);
    }
    if (m)
        bip::shared_memory_object::remove(sharedName.c_str());
}

void IPCData::open()
{
    auto m = std::make_shared<Mapping>();
    if (create) {
        bip::shared_memory_object::remove(sharedName.c_str());
        bip::permissions owner(0600);
        m->memory.reset(new bip::shared_memory_object(bip::create_only, sharedName.c_str(), bip::read_write, owner));
        m->memory->truncate(sizeof(IPCRecord));
    } else {
        m->memory.reset(new bip::shared_memory_object(bip::open_only, sharedName.c_str(), bip::read_write));
        bip::offset_t size = 0;
        if (!m->memory->get_size(size) || size != static_cast<bip::offset_t>(sizeof(IPCRecord)))
            throw bip::interprocess_exception("Wrong size");
    }
    m->region.reset(new bip::mapped_region(*m->memory, bip::read_write));
    if (create)
        m->shared = new (m->region->get_address()) IPCRecord();
    else
        m->shared = static_cast<IPCRecord*>(m->region->get_address());
    std::lock_guard<std::mutex> lock(mappingMutex);
    current = m;
}

void IPCData::close()
{
    std::shared_ptr<Mapping> m;
    {
        std::lock_guard<std::mutex> lock(mappingMutex);
        m.swap(current);
    }
    if (!m)
        return;
    {
        bip::scoped_lock<bip::interprocess_mutex> lock(m->shared->mutex, inMs(waitSliceMs));
        m->closed = true;
        m->shared->dataReady.notify_all();
        m->shared->spaceFree.notify_all();
    }
    bip::shared_memory_object::remove(sharedName.c_str());
}

void IPCData::release()
{
    std::lock_guard<std::mutex> lock(mappingMutex);
    current.reset();
}

std::shared_ptr<IPCData::Mapping> IPCData::mapping()
{
    std::lock_guard<std::mutex> lock(mappingMutex);
    return current;
}

BoostIPC::BoostIPC(ZynString name, bool creator)
    : txChannel(new IPCData(creator, name + (creator ? "_HVServerTX" : "_HVClientTX")))
    , rxChannel(new IPCData(creator, name + (creator ? "_HVClientTX" : "_HVServerTX")))
    , creator(creator)
{
    if (creator) {
        try {
            txChannel->open();
            rxChannel->open();
        } catch (...) {
            delete txChannel;
            delete rxChannel;
            throw;
        }
        open = 1;
    }
}

BoostIPC::~BoostIPC()
{
    delete txChannel;
    delete rxChannel;
}

void BoostIPC::connect()
{
    if (creator)
        return;
    try {
        rxChannel->open();
        txChannel->open();
        open = 1;
    } catch (const bip::interprocess_exception&) {
        rxChannel->release();
        txChannel->release();
        std::cout << "IPC connect fail" << std::endl;
    }
}

void BoostIPC::fail(const char* line, bool pause)
{
    if (pause)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::cout << line << std::endl;
    throw SocketException();
}

unsigned int BoostIPC::blockingRead(signed char* buffer, unsigned int size)
{
    if (!open)
        fail("IPC Read fail", true);
    std::shared_ptr<IPCData::Mapping> m = rxChannel->mapping();
    if (!m)
        fail("IPC Read fail", false);
    IPCRecord& r = *m->shared;
    bip::scoped_lock<bip::interprocess_mutex> lock(r.mutex, inMs(lockTimeoutMs));
    if (!lock.owns())
        fail("IPC Read fail", false);
    if (r.count == 0 && !m->closed)
        r.dataReady.timed_wait(lock, inMs(waitSliceMs));
    if (m->closed) {
        lock.unlock();
        fail("IPC Read fail", false);
    }
    if (!recordIsSane(r)) {
        lock.unlock();
        fail("IPC Read fail", false);
    }
    unsigned int n = std::min<unsigned int>(size, r.count);
    std::memcpy(buffer, r.data + r.offset, n);
    r.offset += n;
    r.count -= n;
    r.spaceFree.notify_all();
    return n;
}

void BoostIPC::blockingWrite(signed char* buffer, unsigned int size)
{
    if (!open)
        fail("IPC Write fail", true);
    std::shared_ptr<IPCData::Mapping> m = txChannel->mapping();
    if (!m)
        return;
    IPCRecord& r = *m->shared;
    bip::scoped_lock<bip::interprocess_mutex> lock(r.mutex, inMs(lockTimeoutMs));
    if (!lock.owns())
        fail("IPC Write fail", false);
    const signed char* next = buffer;
    unsigned int remaining = size;
    while (!m->closed && remaining) {
        if (r.count == 0) {
            unsigned int chunk = std::min(remaining, IPCRecord::dataSize);
            std::memcpy(r.data, next, chunk);
            r.offset = 0;
            r.count = chunk;
            r.dataReady.notify_all();
            next += chunk;
            remaining -= chunk;
        } else if (creator) {
            r.spaceFree.timed_wait(lock, inMs(waitSliceMs));
        } else {
            auto deadline = inMs(writeTimeoutMs);
            bool woken = true;
            while (woken && r.count != 0 && !m->closed)
                woken = r.spaceFree.timed_wait(lock, std::min(deadline, inMs(waitSliceMs)))
                    || boost::posix_time::microsec_clock::universal_time() < deadline;
            if (r.count != 0 && !m->closed) {
                lock.unlock();
                std::cout << "Timeout sending to IPC" << std::endl;
                open = 0;
                failed = 1;
                if (auto rx = rxChannel->mapping())
                    rx->shared->dataReady.notify_all();
                throw SocketException();
            }
        }
    }
}

void BoostIPC::close()
{
    txChannel->close();
    rxChannel->close();
    open = 0;
}

}
