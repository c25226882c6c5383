#pragma once
// Helpers shared by the storage tests: a listener that records what it hears, and
// reading whole blocks.
#include "framework/storage/Storage.h"

#include <memory>
#include <string>
#include <vector>

namespace storagetest {

class RecordingListener : public Vorn::StorageListener {
public:
    std::vector<std::string> events;

    void onProviderWrite() override { events.push_back("provider"); }
    void onProviderRollback() override { events.push_back("rollback"); }
    void onBlockWrite(const std::string& name) override { events.push_back("write " + name); }
    void onBlockRename(const std::string& from, const std::string& to) override
    {
        events.push_back("rename " + from + " " + to);
    }
    void onBlockDelete(const std::string& name) override { events.push_back("delete " + name); }
};

inline std::string bytesOf(const std::vector<unsigned char>& data)
{
    return std::string(data.begin(), data.end());
}

// Reads the block's size in bytes, in small chunks, stopping early when it gives no more.
inline std::string readAll(Vorn::DataBlock& block)
{
    std::string out;
    unsigned char buffer[7];
    const unsigned int size = block.getSize();
    while (out.size() < size) {
        unsigned int n = block.readData(buffer, sizeof buffer);
        if (n == 0)
            break;
        out.append(reinterpret_cast<char*>(buffer), n);
    }
    return out;
}

inline void write(Vorn::DataBlock& block, const std::string& text)
{
    block.writeData(reinterpret_cast<const unsigned char*>(text.data()), static_cast<unsigned int>(text.size()));
}

}
