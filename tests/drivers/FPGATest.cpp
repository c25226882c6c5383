#include "drivers/FPGA.h"
#include "sim/fpga/FpgaSim.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using Writes = std::vector<std::pair<std::uint8_t, std::uint32_t>>;
using Routes = std::vector<std::pair<std::uint8_t, std::uint8_t>>;

class FpgaTest : public ::testing::Test {
protected:
    sim::FpgaSim sim;   // connected before the driver opens the bus
    FPGA fpga;
    dspRouter router {&fpga, 64};
};

}

TEST_F(FpgaTest, OpensDeviceTwoAndFramesRegisterAccess)
{
    EXPECT_EQ(sim.config().mode, 0x1208u);
    EXPECT_EQ(sim.config().clockRate, 3000000u);

    fpga.WriteFPGA(63, 1);
    sim.setBusSlave(true);
    EXPECT_EQ(fpga.getFPGAStatus(70), 0x10000u);
    auto log = sim.transactions();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].bytes, (std::vector<std::uint8_t> {0x3F, 0x00, 0x00, 0x00, 0x01}));
    EXPECT_EQ(log[1].bytes, (std::vector<std::uint8_t> {0xC6}));

    // A write through AccessFPGA leaves the shadow alone; WriteFPGA keeps it.
    std::uint32_t word = 0xDEADBEEF;
    fpga.AccessFPGA(0, 5, &word);
    EXPECT_EQ(fpga.shadow(5), 0u);
    EXPECT_EQ(sim.writtenRegister(5), 0xDEADBEEFu);
    EXPECT_EQ(fpga.shadow(63), 1u);
}

TEST_F(FpgaTest, InitPrintsVersionWritesIdentityAndWaitsForLock)
{
    sim.setVersion(0x02000103);
    sim.setLocked(true, 3);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    fpga.Init(0x12345678);
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("FPGA Version  2.0.1.3\n"), std::string::npos);
    EXPECT_EQ(err, "FPGA Init done\n");
    EXPECT_EQ(sim.writtenRegister(5), 0x12345678u);
    int statusReads = 0;
    for (auto& t : sim.transactions())
        statusReads += t.read && t.reg == 64;
    EXPECT_EQ(statusReads, 4);

    sim.clear();
    sim.setLocked(false);
    testing::internal::CaptureStderr();
    fpga.Init(1);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "!!!!!!!!!!! FPGA Not LOCKED !!!!!!!!!!!\nFPGA Init done\n");
    statusReads = 0;
    for (auto& t : sim.transactions())
        statusReads += t.read && t.reg == 64;
    EXPECT_EQ(statusReads, 102);
}

TEST_F(FpgaTest, ControlRegisterBits)
{
    testing::internal::CaptureStdout();
    fpga.setFPGASampleRate(FPGA::SR_96);
    EXPECT_EQ(sim.writtenRegister(0), 0x20000u);
    fpga.setFPGASampleRate(FPGA::SR_44_1);
    EXPECT_EQ(sim.writtenRegister(0), 0x4000u);
    fpga.setFPGARefClk(FPGA::REFCLK_AES);
    EXPECT_EQ(sim.writtenRegister(0), 0x1C000u);
    EXPECT_EQ(fpga.getFPGAClk(), 2);
    fpga.setFPGARefClk(FPGA::REFCLK_HOUSE);
    EXPECT_EQ(sim.writtenRegister(0), 0x14000u);
    EXPECT_EQ(fpga.getFPGAClk(), 3);
    fpga.setFPGARefClk(static_cast<FPGA::_refClk>(9));   // reported, both bits cleared
    EXPECT_EQ(sim.writtenRegister(0), 0x4000u);

    fpga.setFPGAPreviewClkSrc(FPGA::REFCLK_AES);
    EXPECT_EQ(sim.writtenRegister(0), 0x5000u);
    fpga.setFPGAPreviewClkSrc(FPGA::REFCLK_HOUSE);
    EXPECT_EQ(sim.writtenRegister(0), 0x4000u);

    sim.clear();
    fpga.setFPGASampleRate(static_cast<FPGA::_sampleRate>(7));   // reported, written unchanged
    EXPECT_EQ(sim.writes(), (Writes {{0, 0x4000}}));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Error Setting FPGA REF ClK: 9"), std::string::npos);
    EXPECT_NE(out.find("Error Setting FPGA SampleRate: 7"), std::string::npos);
}

TEST_F(FpgaTest, ClockSourceAndBusState)
{
    fpga.setFPGASampleRate(FPGA::SR_44_1);
    sim.clear();
    EXPECT_EQ(fpga.getFPGAClk(), 0);
    EXPECT_TRUE(sim.transactions().empty()) << "the 44.1 kHz family needs no read";

    fpga.setFPGASampleRate(FPGA::SR_48);
    sim.setBusSlave(true);
    EXPECT_EQ(fpga.getFPGAClk(), 1);
    EXPECT_FALSE(fpga.getTrevaneMaster());
    sim.setBusSlave(false);
    EXPECT_EQ(fpga.getFPGAClk(), 0);
    sim.clear();
    EXPECT_TRUE(fpga.getTrevaneMaster());
    auto log = sim.transactions();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 70);
    EXPECT_EQ(log[1].reg, 69);

    sim.setCables(true, false);
    EXPECT_TRUE(fpga.getTrevaneOutCableStatus());
    EXPECT_FALSE(fpga.getTrevaneInCableStatus());
    sim.setCables(false, true);
    EXPECT_TRUE(fpga.getTrevaneInCableStatus());
}

TEST_F(FpgaTest, PreviewClockWindows)
{
    const std::pair<std::uint32_t, int> cases[] = {
        {18137, 0}, {18143, 0}, {16664, 1}, {16666, 1}, {16669, 1}, {16670, 6}, {9068, 2},
        {8335, 3},  {4533, 4},  {4168, 5},  {0, 6},     {18144, 6},
    };
    for (auto& c : cases) {
        sim.setPreviewCount(c.first);
        EXPECT_EQ(fpga.getFPGAPreviewClkRate(), c.second) << c.first;
    }
    sim.setPreviewCount(16666);
    EXPECT_NEAR(fpga.getRawPreviewClkRate(), 48.0f, 0.01f);
    // A count of 0 (no clock) measures no rate rather than an infinite one.
    sim.setPreviewCount(0);
    EXPECT_EQ(fpga.getRawPreviewClkRate(), 0.0f);
}

TEST_F(FpgaTest, EnablesAndAdcRetries)
{
    fpga.FpgaSetDacEnable(true);
    fpga.muteTrevane(true);
    EXPECT_EQ(sim.writtenRegister(3), 0x21u);
    fpga.muteTrevane(false);
    fpga.FpgaSetAdcEnable(true);
    EXPECT_EQ(sim.writtenRegister(3), 0x30u);
    fpga.FpgaSetAdcEnable(false);
    EXPECT_EQ(sim.writtenRegister(3), 0x20u);

    // Ready from the second status read on: one retry.
    sim.setAdcReady(true, 1);
    sim.clear();
    fpga.FpgaSetAdcEnable(true);
    int writes = 0;
    for (auto& w : sim.writes())
        writes += w.first == 3;
    EXPECT_EQ(writes, 2);

    sim.setAdcReady(false);
    sim.clear();
    testing::internal::CaptureStderr();
    fpga.FpgaSetAdcEnable(true);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "!!!!ADC RESET FAILED!!!!\n");
    writes = 0;
    for (auto& w : sim.writes())
        writes += w.first == 3;
    EXPECT_EQ(writes, 7);
    EXPECT_EQ(fpga.shadow(3) & 0x10, 0x10u);
}

TEST_F(FpgaTest, RampsKeepTheirNeighboursAndMuteTheBus)
{
    fpga.WriteFPGA(15, 0xFFFFFFFF);
    sim.clear();
    fpga.enableTrevaneOnRamp(40, false);
    EXPECT_EQ(sim.writes(), (Writes {{3, 0x1}, {15, 0xFFFFFEFF}, {3, 0x0}}));

    fpga.WriteFPGA(17, 0x11223344);
    sim.clear();
    fpga.configTrevaneOnRamp(5, 0x22);
    EXPECT_EQ(sim.writes(), (Writes {{3, 0x1}, {17, 0x11222244}, {3, 0x0}}));

    sim.clear();
    router.configTrevaneOffRamp(7, 0x09);
    EXPECT_EQ(sim.writes(), (Writes {{33, 0x09000000}}));

    sim.clear();
    fpga.configTrevaneOnRamp(64, 1);
    fpga.configTrevaneOffRamp(200, 1);
    EXPECT_TRUE(sim.writes().empty()) << "slots beyond 63 change no register";

    fpga.setHostPriority(128);
    EXPECT_EQ(sim.writtenRegister(6), 128u);
}

TEST_F(FpgaTest, RouterPairs)
{
    EXPECT_EQ(router.getAddress(dspRouter::DSP_2, dspRouter::SIN_3, dspRouter::CH_1), 64 + 48 + 12 + 1);
    EXPECT_EQ(router.getAddress(dspRouter::DSP_3, dspRouter::SOUT_1, dspRouter::CH_3), 64 + 24 + 4 + 3);

    router.setInputChannel(5, 192);
    EXPECT_EQ(sim.routes(), (Routes {{69, 195}, {93, 195}, {117, 195}, {141, 195}}));
    sim.clear();
    router.setInputChannel(23, 0);
    EXPECT_EQ(sim.routes(), (Routes {{87, 0}, {111, 0}, {135, 0}, {159, 0}}));
    sim.clear();
    router.setAnalogOutputSource(6, 0);
    EXPECT_EQ(sim.routes(), (Routes {{195, 72}}));
    sim.clear();
    router.setOutputRouting(static_cast<dspRouter::eAUDIO_SOURCE>(1));
    EXPECT_TRUE(sim.transactions().empty());
}

TEST_F(FpgaTest, RoutingPresets)
{
    const std::uint8_t map[24] = {3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 19, 18, 17, 16, 23, 22, 21, 20};
    auto dspOut = [](unsigned k) { return static_cast<std::uint8_t>(64 + 8 * (k / 6) + k % 6); };

    router.setOutputRouting(dspRouter::DSP_TO_TREVANE);
    Routes expected;
    for (unsigned k = 0; k < 24; ++k)
        expected.emplace_back(24 + k, dspOut(k));
    EXPECT_EQ(sim.routes(), expected);
    for (unsigned i = 0; i < 24; ++i) {
        unsigned slot = 24 + i;
        EXPECT_EQ((sim.writtenRegister(16 + slot / 4) >> (8 * (slot % 4))) & 0xFF, slot);
    }
    int mutes = 0;
    for (auto& w : sim.writes())
        mutes += w.first == 3 && w.second == 1;
    EXPECT_EQ(mutes, 24);

    struct Preset {
        const char* name;
        void (dspRouter::*apply)();
        Routes routes;
    };
    std::vector<Preset> presets;
    Routes dry, gen, autoEq, analog, aes, src;
    for (unsigned k = 0; k < 24; ++k)
        dry.emplace_back(192 + k, 192 + k);
    for (unsigned d = 0; d < 4; ++d) {
        gen.emplace_back(64 + 24 * d, 70);
        autoEq.emplace_back(64 + 24 * d + 1, 71);
        autoEq.emplace_back(64 + 24 * d + 2, 71);
    }
    for (unsigned k = 0; k < 24; ++k)
        analog.emplace_back(64 + 4 * k, 192 + map[k]);
    for (unsigned k = 0; k < 24; ++k)
        analog.emplace_back(192 + map[k], dspOut(k));
    for (unsigned k = 0; k < 24; ++k)
        aes.emplace_back(192 + map[k], 224 + k);
    for (unsigned k = 16; k < 24; ++k)
        src.emplace_back(192 + map[k], 248 + k - 16);
    presets.push_back({"dry", &dspRouter::setAnalogDryPath, dry});
    presets.push_back({"test", &dspRouter::setTestRouting, dry});
    presets.push_back({"signal generator", &dspRouter::setSignalGeneratorAsInput, gen});
    presets.push_back({"auto eq", &dspRouter::setAutoEQRouting, autoEq});
    presets.push_back({"mfg analog", &dspRouter::MfgTestAnalogRouting, analog});
    presets.push_back({"mfg aes", &dspRouter::MfgTestAESRouting, aes});
    presets.push_back({"mfg src", &dspRouter::MfgTestSRCRouting, src});
    presets.push_back({"mfg rta", &dspRouter::MfgTestRTARouting, Routes {{195, 216}}});
    for (const Preset& p : presets) {
        SCOPED_TRACE(p.name);
        sim.clear();
        (router.*p.apply)();
        EXPECT_EQ(sim.routes(), p.routes);
    }

    // The auto-EQ preset fills two destinations from one destination write.
    sim.clear();
    router.setAutoEQRouting();
    EXPECT_EQ(sim.writes().size(), 12u);

    sim.clear();
    router.setAudioTestRouting();
    for (unsigned s = 0; s < 64; ++s)
        EXPECT_EQ((sim.writtenRegister(16 + s / 4) >> (8 * (s % 4))) & 0xFF, 255u);
}
