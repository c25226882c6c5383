// The four DSP clients: registered as dsp1 to dsp4 over the driver's module browsers.
#include "app/blocks/OAKelverstoneClient.h"
#include "app/manager/OAKelverstoneMultiClientMgr.h"
#include "drivers/DSPDriver.h"

#include <gtest/gtest.h>

TEST(MultiClientMgrTest, FourClientsOneForEachDspThatOutliveTheManager)
{
    DSPDriver driver;
    VornKelverstone::OAMultiDSP blocks;
    std::mutex lock;
    std::vector<VornKelverstone::OAKelverstoneClient*> clients;
    {
        OAKelverstoneMultiClientMgr manager(blocks, lock, driver);
        clients = manager.getClients();
        ASSERT_EQ(4u, clients.size());
        for (int n = 0; n < 4; ++n) {
            EXPECT_EQ(driver.GetModuleBrowser(n), clients[n]->getModuleBrowser());
            EXPECT_EQ(clients[n], blocks.getClients().at(Vorn::ZynString("dsp" + std::to_string(n + 1))));
        }
        // Not enabled yet: a tick touches nothing.
        manager.onTimeout(50);
    }
    EXPECT_EQ(4u, blocks.getClients().size());
    for (auto* client : clients)
        delete client;
}
