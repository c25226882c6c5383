#include "app/manager/OAKelverstoneMultiClientMgr.h"

#include "app/blocks/OAKelverstoneClient.h"
#include "drivers/DSPDriver.h"

const char* const OAKelverstoneMultiClientMgr::dspNames[4] = { "dsp1", "dsp2", "dsp3", "dsp4" };

OAKelverstoneMultiClientMgr::OAKelverstoneMultiClientMgr(VornKelverstone::OAMultiDSP& blocks, std::mutex& tickMutex)
    : OAKelverstoneMultiClientMgr(blocks, tickMutex, DSPDriver::GetInstance())
{
}

OAKelverstoneMultiClientMgr::OAKelverstoneMultiClientMgr(VornKelverstone::OAMultiDSP& blocks, std::mutex& tickMutex,
                                                         DSPDriver& driver)
    : tickMutex(tickMutex)
{
    for (int n = 0; n < 4; ++n) {
        auto* client = new VornKelverstone::OAKelverstoneClient(driver.GetModuleBrowser(n));
        blocks.addClient(Vorn::ZynString(dspNames[n]), client);
        clients.push_back(client);
    }
}

OAKelverstoneMultiClientMgr::~OAKelverstoneMultiClientMgr()
{
    clients.clear();
}

void OAKelverstoneMultiClientMgr::onTimeout(unsigned int elapsedMs)
{
    for (VornKelverstone::OAKelverstoneClient* client : clients)
        client->timerTick(tickMutex, elapsedMs);
}
