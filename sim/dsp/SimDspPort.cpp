#include "sim/dsp/SimDspPort.h"

#include <cstdio>

namespace simdsp {

SimDspPort::SimDspPort(SimDsp& dsp) : _dsp(dsp)
{
    _dsp.SetReplySink([this](const char* data, size_t length) { Deliver(data, length); });
}

SimDspPort::~SimDspPort()
{
    Close();
    _dsp.SetReplySink(nullptr);
}

void SimDspPort::Write(char const* data, unsigned long length)
{
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (length == 0 || _closed)
            return;
        if (length > kMaxTransfer) {
            std::printf("Write error: byteCount Large.\n");
            ++_refused;
            return;
        }
    }
    _dsp.Receive(data, length);
}

void SimDspPort::SetListener(IPortListener* listener)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _listener = listener;
}

void SimDspPort::Close()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _closed = true;
    _listener = nullptr;
}

unsigned long SimDspPort::RefusedWrites() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _refused;
}

void SimDspPort::Deliver(const char* data, size_t length)
{
    // Held while the listener runs, so Close waits for a delivery in progress.
    std::lock_guard<std::mutex> lock(_mutex);
    if (_listener && !_closed)
        _listener->OnDataReceived(data, length);
}

}
