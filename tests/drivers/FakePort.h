#pragma once
// An in-memory byte port: keeps every write, and hands test bytes to its listener.
#include "dspbrowser/IPort.h"

#include <mutex>
#include <vector>

namespace testdrivers {

class FakePort : public IPort {
public:
    void Write(const char* data, unsigned long length) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.emplace_back(reinterpret_cast<const unsigned char*>(data),
                            reinterpret_cast<const unsigned char*>(data) + length);
    }
    void SetListener(IPortListener* l) override { listener = l; }
    void ReleaseListener(IPortListener* l) override
    {
        if (listener == l)
            listener = nullptr;
    }

    // Delivers bytes as one chunk.
    void deliver(const std::vector<unsigned char>& bytes)
    {
        if (listener)
            listener->OnDataReceived(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<std::vector<unsigned char>> sent()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return writes;
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex);
        writes.clear();
    }

    IPortListener* listener = nullptr;

private:
    std::mutex mutex;
    std::vector<std::vector<unsigned char>> writes;
};

}
