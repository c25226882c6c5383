#pragma once
// An in-process byte port joined to a simulated DSP: writes go to the DSP as transfers,
// the DSP's reply runs go to the port's listener. Refuses what the SPI port refuses.
#include <mutex>

#include "dspbrowser/IPort.h"
#include "sim/dsp/SimDsp.h"

namespace simdsp {

class SimDspPort : public IPort {
public:
    static constexpr unsigned long kMaxTransfer = 128;

    explicit SimDspPort(SimDsp& dsp);
    ~SimDspPort() override;
    SimDspPort(const SimDspPort&) = delete;
    SimDspPort& operator=(const SimDspPort&) = delete;

    // Nothing for 0 bytes; a transfer over 128 bytes is not sent.
    void Write(char const* data, unsigned long length) override;
    void SetListener(IPortListener* listener) override;
    // Stops delivery: once it returns, the listener is not called again.
    void Close();

    unsigned long RefusedWrites() const;

private:
    void Deliver(const char* data, size_t length);

    SimDsp& _dsp;
    mutable std::mutex _mutex;
    IPortListener* _listener = nullptr;
    bool _closed = false;
    unsigned long _refused = 0;
};

}
