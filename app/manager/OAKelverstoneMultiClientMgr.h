#pragma once
// The four per-DSP design clients: created at once, one per DSP over the DSP driver's
// module browser, registered with the multi-DSP block factory as "dsp1" to "dsp4", and
// ticked under the process-wide mutex by the device manager's 50 ms tick.
#include <mutex>
#include <vector>

class DSPDriver;

namespace VornKelverstone {
class OAKelverstoneClient;
class OAMultiDSP;
}

class OAKelverstoneMultiClientMgr {
public:
    static const char* const dspNames[4];

    OAKelverstoneMultiClientMgr(VornKelverstone::OAMultiDSP& blocks, std::mutex& tickMutex);
    // The same over the module browsers of another driver (tests).
    OAKelverstoneMultiClientMgr(VornKelverstone::OAMultiDSP& blocks, std::mutex& tickMutex, DSPDriver& driver);
    // Forgets the clients: the block factory keeps them registered.
    virtual ~OAKelverstoneMultiClientMgr();

    // Ticks every client, DSP1 first.
    void onTimeout(unsigned int elapsedMs);

    const std::vector<VornKelverstone::OAKelverstoneClient*>& getClients() const { return clients; }

private:
    std::vector<VornKelverstone::OAKelverstoneClient*> clients;
    std::mutex& tickMutex;
};
