// Path lookups, path caches, listings and the design download, against a simulated DSP.
#include "tests/dspbrowser/BrowserFixture.h"

using namespace browsertest;
using Kelverstone::String;
using simdsp::Fault;

namespace {

class BrowserLookup : public BrowserTest {
protected:
    BrowserLookup()
    {
        framework().AddModule("", "Gain1", "CGain", {{"channels", 2}});
        framework().AddModuleClass(simdsp::ModuleClass{"CBox", {}, {}});
        framework().AddModule("Gain1", "Sub", "CLevelMeter");
        dsp().ClearRequests();
    }

    // Names carried by the named-address requests of one type, in order.
    std::vector<std::string> namesSent(uint8_t type)
    {
        std::vector<std::string> names;
        for (auto& r : requestsOf(type))
            names.push_back(r.Text());
        return names;
    }

    // An answer holding two addresses.
    static Fault twoAddresses()
    {
        return Fault::Custom(0x9F, {2, 0, 0, 0, 2, 0x01, 0x01, 2, 0x01, 0x02, 0});
    }
};

}

TEST_F(BrowserLookup, ModulePathsResolveComponentByComponent)
{
    IModuleBrowser::ModuleID id;
    ASSERT_EQ(browser().GetModuleID("Gain1/Sub", &id), IModuleBrowser::kSuccess);
    EXPECT_EQ(bytesOf(id), framework().ModuleAddress("Gain1/Sub"));
    auto sent = requestsOf(0x8C);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(sent[0].address.empty());
    EXPECT_EQ(sent[0].Text(), "Gain1");
    EXPECT_EQ(sent[1].address, framework().ModuleAddress("Gain1"));
    EXPECT_EQ(sent[1].Text(), "Sub");

    struct Case {
        const char* path;
        std::vector<std::string> names;
        IModuleBrowser::RC rc;
    };
    const Case cases[] = {
        {"Gain1/", {"Gain1"}, IModuleBrowser::kSuccess},
        {"/Gain1", {""}, IModuleBrowser::kNotFound},  // a leading slash asks for the empty name first
        {"/", {""}, IModuleBrowser::kNotFound},
        {"Nope/Sub", {"Nope"}, IModuleBrowser::kNotFound},
    };
    for (const Case& c : cases) {
        dsp().ClearRequests();
        IModuleBrowser::ModuleID out{address({0x7F})};
        EXPECT_EQ(browser().GetModuleID(c.path, &out), c.rc) << c.path;
        EXPECT_EQ(namesSent(0x8C), c.names) << c.path;
        if (c.rc != IModuleBrowser::kSuccess) {
            EXPECT_EQ(out.GetSize(), 0u) << c.path;  // never a stale id
        }
    }

    // The empty path is the root, without any exchange.
    dsp().ClearRequests();
    IModuleBrowser::ModuleID root{address({0x05})};
    EXPECT_EQ(browser().GetModuleID("", &root), IModuleBrowser::kSuccess);
    EXPECT_EQ(root.GetSize(), 0u);
    EXPECT_EQ(dsp().RequestCount(), 0u);
}

TEST_F(BrowserLookup, ParamAndMeterPaths)
{
    IModuleBrowser::ParamID mute = param("Mute");
    EXPECT_EQ(bytesOf(mute), framework().ParamAddress("Mute"));
    auto sent = requestsOf(0x8D);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].address.empty());  // resolved in the root module

    EXPECT_EQ(bytesOf(param("Gain1/Polarity Invert")), framework().ParamAddress("Gain1/Polarity Invert"));
    EXPECT_EQ(bytesOf(meter("Gain1/Sub/Level")), framework().MeterAddress("Gain1/Sub/Level"));

    // A module part of a single slash asks for the empty module name.
    dsp().ClearRequests();
    IModuleBrowser::ParamID id;
    EXPECT_EQ(browser().GetParamID("/Level", &id), IModuleBrowser::kNotFound);
    EXPECT_EQ(namesSent(0x8C), std::vector<std::string>{""});

    // A parameter name looked up as a meter is not found; the id passed in is cleared.
    IModuleBrowser::MeterID wrongKind{address({0x33})};
    EXPECT_EQ(browser().GetMeterID("Gain1/Gain", &wrongKind), IModuleBrowser::kNotFound);
    EXPECT_EQ(wrongKind.GetSize(), 0u);
}

TEST_F(BrowserLookup, AmbiguousAnswerIsNotFoundAndClearsTheId)
{
    IModuleBrowser::ParamID id = param("Mute");
    dsp().InjectFault(twoAddresses());
    EXPECT_EQ(browser().GetParamID("Mute", &id), IModuleBrowser::kNotFound);
    EXPECT_EQ(id.GetSize(), 0u);

    IModuleBrowser::ModuleID module;
    dsp().InjectFault(twoAddresses());
    EXPECT_EQ(browser().GetModuleID("Gain1", &module), IModuleBrowser::kNotFound);
    EXPECT_EQ(module.GetSize(), 0u);

    // An answer of one empty address names nothing.
    IModuleBrowser::MeterID m{address({0x22})};
    dsp().InjectFault(Fault::Custom(0x9F, {1, 0, 0, 0, 0, 0}));
    EXPECT_EQ(browser().GetMeterID("Level", &m), IModuleBrowser::kNotFound);
    EXPECT_EQ(m.GetSize(), 0u);

    // No answer at all.
    IModuleBrowser::ParamID silent = param("Mute");
    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    EXPECT_EQ(browser().GetParamID("Mute", &silent), IModuleBrowser::kNotFound);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(silent.GetSize(), 0u);
}

TEST_F(BrowserLookup, PathsAreCachedPerIdEvenWhenTheLookupFailed)
{
    IModuleBrowser::ParamID gain = param("Gain1/Gain");
    dsp().ClearRequests();
    EXPECT_STREQ(browser().GetPath(gain).c_str(), "Gain1/Gain");
    EXPECT_STREQ(browser().GetPath(gain).c_str(), "Gain1/Gain");
    EXPECT_EQ(requestsOf(0x8A).size(), 1u);

    IModuleBrowser::ModuleID sub;
    ASSERT_EQ(browser().GetModuleID("Gain1/Sub", &sub), IModuleBrowser::kSuccess);
    EXPECT_STREQ(browser().GetPath(sub).c_str(), "Gain1/Sub");
    EXPECT_STREQ(browser().GetPath(meter("Gain1/Sub/Level")).c_str(), "Gain1/Sub/Level");
    EXPECT_STREQ(browser().GetName(sub).c_str(), "Sub");

    IModuleBrowser::ParamID mute = param("Mute");
    dsp().ClearRequests();
    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    EXPECT_STREQ(browser().GetPath(mute).c_str(), "");
    testing::internal::GetCapturedStdout();
    EXPECT_STREQ(browser().GetPath(mute).c_str(), "");
    EXPECT_EQ(requestsOf(0x8A).size(), 1u);
}

TEST_F(BrowserLookup, ListingsFollowContinuations)
{
    framework().SetPageSize(2);
    simdsp::ModuleClass many{"CMany", {}, {}};
    for (int i = 0; i < 5; ++i) {
        simdsp::ControlSpec spec;
        spec.name = "P" + std::to_string(i);
        many.params.push_back(spec);
    }
    framework().AddModuleClass(many);
    framework().AddModule("", "Many", "CMany");
    IModuleBrowser::ModuleID module;
    ASSERT_EQ(browser().GetModuleID("Many", &module), IModuleBrowser::kSuccess);
    dsp().ClearRequests();

    std::vector<IModuleBrowser::ParamID> ids = browser().GetParamAddresses(module);
    ASSERT_EQ(ids.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(bytesOf(ids[i]), framework().ParamAddress("Many/P" + std::to_string(i)));
    auto pages = requestsOf(0x84);
    ASSERT_EQ(pages.size(), 3u);
    EXPECT_EQ(pages[0].payload, std::vector<uint8_t>{0});  // the empty continuation first
    EXPECT_NE(pages[1].payload, pages[2].payload);
    EXPECT_EQ(pages[1].payload.size(), 6u);

    std::vector<std::string> names;
    for (const String& n : browser().GetParams("Many"))
        names.emplace_back(n.c_str());
    EXPECT_EQ(names, (std::vector<std::string>{"P0", "P1", "P2", "P3", "P4"}));

    std::vector<std::string> modules;
    for (const String& n : browser().GetModules(""))
        modules.emplace_back(n.c_str());
    EXPECT_EQ(modules, (std::vector<std::string>{"Gain1", "Many"}));
    EXPECT_EQ(browser().GetMeters("Gain1/Sub").size(), 1u);
    EXPECT_EQ(browser().GetModuleAddresses(IModuleBrowser::ModuleID()).size(), 2u);
    EXPECT_TRUE(browser().GetMeterAddresses(module).empty());
    EXPECT_TRUE(browser().GetParams("Nowhere").empty());
}

TEST_F(BrowserLookup, ListingEndsOnAFailedPageOrARepeatedContinuation)
{
    framework().SetPageSize(1);
    framework().AddModule("", "Gain3", "CGain");
    IModuleBrowser::ModuleID root;

    // The second page is refused: the listing keeps the first.
    dsp().InjectFault(Fault::None());
    dsp().InjectFault(Fault::Failure("busy"));
    testing::internal::CaptureStdout();
    auto ids = browser().GetModuleAddresses(root);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(bytesOf(ids[0]), framework().ModuleAddress("Gain1"));

    // A DSP that hands out the same continuation again does not keep the caller paging.
    dsp().ClearRequests();
    std::vector<uint8_t> again{1, 0, 0, 0, 2, 0x01, 0x05, 1, 0x44};
    dsp().InjectFault(Fault::Custom(0x9F, again));
    dsp().InjectFault(Fault::Custom(0x9F, again));
    EXPECT_EQ(browser().GetModuleAddresses(root).size(), 2u);
    EXPECT_EQ(requestsOf(0x83).size(), 2u);
}

TEST_F(BrowserLookup, DesignDownloadBuildsModules)
{
    IModuleBrowser::ModuleID root;
    browser().SendClearConfig(root);
    browser().SendPOSpec(root, "CGain", "Gain2");
    TProperty<long> channels(String("channels"), 3);
    browser().SendPOSpecProperty(root, "Gain2", channels);
    browser().SendRoute(root, "{Input}", 0, "Gain2", 0, 1);
    browser().SendRoute(root, "Gain2", 0, "{Output}", 0, 1);
    EXPECT_FALSE(framework().HasModule("Gain2"));
    browser().SendReconfigure(root);

    ASSERT_TRUE(framework().HasModule("Gain2"));
    EXPECT_FALSE(framework().HasModule("Gain1"));  // cleared by the download
    EXPECT_EQ(framework().ModuleClassName("Gain2"), "CGain");
    EXPECT_EQ(framework().ModuleProperties("Gain2").at("channels"), 3.0f);
    auto routes = framework().Routes("");
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].source, "{Input}");
    EXPECT_EQ(routes[1].destination, "{Output}");

    IModuleBrowser::ParamID gain = param("Gain2/Gain");
    EXPECT_EQ(browser().GetDimensions(gain), Coordinate(1, 3));
    EXPECT_TRUE(browser().SetValue(gain, -6.0f, Coordinate(0, 2), false));
    EXPECT_FALSE(browser().SetValue(gain, -6.0f, Coordinate(0, 3), false));

    for (uint8_t type : {0xA9, 0xAA})
        for (auto& r : requestsOf(type))
            EXPECT_EQ(r.size, 0u);
    EXPECT_EQ(channels.GetLongValue(nullptr), 3);
}

TEST_F(BrowserLookup, ClassTableBuildsSubmodulesOfNestedNames)
{
    IModuleBrowser::ModuleID root;
    browser().SendPOSpec(root, "CSignalGenerator", "Gen");
    browser().SendPOSpec(root, "CChannelStrip", "Strip");
    browser().SendPOSpec(root, "CMixer", "Mix");
    browser().SendPOSpecProperty(root, "Mix", TProperty<long>(String("inputs"), 3));
    browser().SendPOSpecProperty(root, "Mix", TProperty<long>(String("outputs"), 2));
    browser().SendReconfigure(root);

    for (const char* path : {"Gen/Sine/Frequency", "Gen/Noise/Noise Type", "Gen/Amplitude", "Strip/Limiter/Brimhold+",
                             "Strip/LFE Crossover/Bypass", "Mix/Ramping"})
        param(path);
    meter("Strip/Limiter/Gain Reduction");
    meter("Strip/Output Level");
    EXPECT_EQ(browser().GetDimensions(param("Mix/Gain")), Coordinate(2, 3));  // outputs by inputs
    std::vector<std::string> subs;
    for (const String& n : browser().GetModules("Gen"))
        subs.emplace_back(n.c_str());
    EXPECT_EQ(subs, (std::vector<std::string>{"Sine", "Noise"}));
}

TEST_F(BrowserLookup, DownloadReportsFailuresAndFreesItsCopies)
{
    int before = Kelverstone::GetMemStats().entry[Kelverstone::kAllocProperty].liveCount;
    TProperty<float> gain(String("Gain"), 0.25f);
    IModuleBrowser::ModuleID root;
    testing::internal::CaptureStdout();
    EXPECT_FALSE(browser().SendPOSpecProperty(root, "Missing", gain));  // the DSP refuses it
    dsp().InjectFault(Fault::Silence());
    EXPECT_FALSE(browser().SendPOSpecProperty(root, "Missing", gain));
    EXPECT_FALSE(browser().SendPOSpec(root, "CNoSuchClass", "X"));
    EXPECT_TRUE(browser().SendPOSpec(root, "CGain", "X"));
    EXPECT_TRUE(browser().SendRoute(root, "{Input}", 0, "X", 0, 1));
    EXPECT_TRUE(browser().SendReconfigure(root));
    EXPECT_TRUE(browser().SendClearConfig(root));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Result error: 4"), std::string::npos);
    EXPECT_NE(out.find("Result error: 2"), std::string::npos);
    EXPECT_EQ(Kelverstone::GetMemStats().entry[Kelverstone::kAllocProperty].liveCount, before);
    EXPECT_EQ(gain.GetFloatValue(nullptr), 0.25f);
    EXPECT_FALSE(framework().HasModule("X"));
}

TEST_F(BrowserLookup, ModuleWatchesAreRequestsOnly)
{
    IModuleBrowser::ModuleID gain;
    ASSERT_EQ(browser().GetModuleID("Gain1", &gain), IModuleBrowser::kSuccess);
    dsp().ClearRequests();
    browser().AddListener(gain, nullptr);
    browser().RemoveListener(gain, nullptr);
    browser().RemoveAllListeners(gain);
    auto sent = dsp().Requests();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].type, 0x8F);
    EXPECT_EQ(sent[1].type, 0x90);
    EXPECT_EQ(sent[0].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(sent[1].payload, (std::vector<uint8_t>{0, 0, 0, 0}));
    EXPECT_EQ(sent[2].type, 0x91);
    EXPECT_TRUE(sent[2].payload.empty());
    for (auto& r : sent)
        EXPECT_EQ(r.address, framework().ModuleAddress("Gain1"));

    dsp().InjectFault(Fault::Silence());
    testing::internal::CaptureStdout();
    browser().AddListener(gain, nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("Result error: 2"), std::string::npos);
}
