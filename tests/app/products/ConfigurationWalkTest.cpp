// Every configuration of the flash image (data/) activated onto a simulated DSP, as the
// device manager activates it: the class files of data/ are read, the design of
// configuration n is activated, compiled, connected and its state variables pushed. Then
// each state variable bound to a block parameter (by its class file or by its product
// object: strips, user EQ, bass manager, frame delay, calibration) is set to its minimum,
// its maximum and its default, as a peer sets it: the bound block parameter holds the value
// the binding computes (through its script when it has one), and whenever the block
// parameter changed the DSP took that value at the module parameter and element where the
// block's mapping places it. The other state variables of the configuration, bound to no
// block, are walked the same way: each set is taken or refused for a stated reason, and the
// rig still works after all of them.
#include "tests/app/blocks/BlockRig.h"
#include "tests/app/products/StripRig.h"
#include "tests/support/TempRoot.h"

#include "app/blocks/DAKelverstone.h"
#include "app/products/BassManager.h"
#include "app/products/ProductClasses.h"
#include "app/products/ProductObjects.h"
#include "app/products/ProductRegistration.h"
#include "app/products/ZqAutoEq.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/ObjectCallback.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/SVBinding.h"
#include "framework/objects/ScriptEngine.h"
#include "framework/objects/VD.h"
#include "framework/objects/ZynObject.h"
#include "framework/objects/ZynObjectFactory.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/xml/StructureTreeBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using Vorn::Admin;

namespace {

const char* const kDA = "/mnt/nandfs/usr/xml/DA/";
const char* const kPO = "/mnt/nandfs/usr/xml/PO/";

// The class files of a folder of the flash image, in name order.
std::vector<std::string> classFiles(const char* folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(VANTLE_DATA_DIR) + folder))
        if (entry.path().extension() == ".xml")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct ConfigurationWalkTest : ::testing::TestWithParam<unsigned int> {
    ConfigurationWalkTest()
    {
        static bool started = [] {
            Vorn::ScriptManager::getScriptManager()->startup();
            BootHooks hooks;
            addBuiltProductClasses(hooks);
            installProductClasses(hooks);
            for (auto& entry : hooks.productClasses)
                entry.second();
            return true;
        }();
        (void)started;
        products::setPause([](std::chrono::milliseconds) {});
        products::setBassManagerSwitch([](Vorn::ZynObject&, bool) {});
        rig = std::make_unique<blockstest::DesignRig>(1);
        for (const std::string& name : classFiles(kDA))
            rig->addDAClass(productstest::flashFile(kDA + name));
        static const std::regex classId("<(ProcessingObject|VirtualDevice)[^>]*ClassID=\"([0-9]+)\"");
        for (const std::string& name : classFiles(kPO)) {
            const std::string text = productstest::flashFile(kPO + name);
            std::smatch match;
            if (!std::regex_search(text, match, classId))
                throw std::runtime_error("no class id in " + name);
            const auto id = static_cast<unsigned short>(std::stoul(match[2]));
            if (match[1] == "VirtualDevice") {
                vdClasses.push_back(id);
                rig->addPOClass(0, text);
            } else {
                rig->addPOClass(id, text);
            }
        }
        rig->activate(productstest::flashFile("/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(GetParam())
                                              + ".xml"));
        rig->node().initDeviceAbstractions();
        rig->compileAndConnect();
        rig->router().idle(false);
        rig->node().pushSVs();
        rig->node().enableValidation(true);
        // What the device manager does to the configuration's objects once it is active: the
        // calibration binds its EQ results and the bass manager runs.
        Vorn::VD& vd = rig->vd(static_cast<unsigned char>(GetParam()));
        dynamic_cast<ZqAutoEq&>(*vd.findChildObject(Vorn::ZynString("AutoEq"), Admin, true))
            .setConfiguration(static_cast<unsigned char>(GetParam()));
        dynamic_cast<BassManager&>(*vd.findChildObject(Vorn::ZynString("BassManager"), Admin, true)).Enable(true);
    }
    ~ConfigurationWalkTest() override
    {
        rig.reset();
        for (unsigned short id : vdClasses)
            Vorn::VDFactory::removeStructure(id);
        products::setPause(nullptr);
        products::setBassManagerSwitch(nullptr);
    }

    // Unit paths the objects name (tunings, stores) stay below a temporary root.
    testsupport::TempRoot root;
    std::unique_ptr<blockstest::DesignRig> rig;
    std::vector<unsigned short> vdClasses;
};

// Where a block sends an element of one of its parameters: the module parameter below the
// block's module, and which element of it, by the element's column x and row y.
enum class At { RowXColumnY, RowXColumn0, Row0ColumnX, Row0Column0 };
struct Placement {
    const char* path;
    At at;
    bool subOutputRow = false;  // rows after the strip's "outputs"
};

// The placements of the parameters of the block classes the designs bind.
const std::map<unsigned int, std::map<unsigned int, Placement>>& placements()
{
    static const std::map<unsigned int, std::map<unsigned int, Placement>> table = [] {
        using A = At;
        std::map<unsigned int, Placement> strip = {
            { 0, { "Mixer/Gain", A::RowXColumnY } },
            { 1, { "Mixer/Mute", A::RowXColumnY } },
            { 2, { "Mixer/Output Gain", A::RowXColumn0 } },
            { 3, { "Mixer/Output Mute", A::RowXColumn0 } },
            { 4, { "Crossover/Frequency", A::Row0ColumnX } },
            { 5, { "Crossover/Slope", A::Row0ColumnX } },
            { 6, { "Crossover/Type", A::Row0ColumnX } },
            { 7, { "Crossover/Bypass", A::Row0ColumnX } },
            { 8, { "PEQ/Frequency", A::RowXColumnY } },
            { 9, { "PEQ/Gain", A::RowXColumnY } },
            { 10, { "PEQ/Q", A::RowXColumnY } },
            { 11, { "PEQ/Q", A::RowXColumnY } },
            { 12, { "PEQ/Filter Type", A::RowXColumnY } },
            { 13, { "PEQ/Bypass", A::RowXColumnY } },
            { 14, { "Delay/Bypass", A::Row0Column0 } },
            { 15, { "Delay/Delay Time", A::Row0ColumnX } },
            { 16, { "Delay/Delay Time", A::Row0ColumnX } },
            { 17, { "Speaker Trim/Gain", A::Row0ColumnX } },
            { 18, { "Speaker Trim/Polarity Invert", A::Row0ColumnX } },
            { 19, { "Speaker Trim/Mute", A::Row0ColumnX } },
            { 20, { "Sidechain EQ/Frequency", A::RowXColumnY } },
            { 21, { "Sidechain EQ/Gain", A::RowXColumnY } },
            { 22, { "Sidechain EQ/Q", A::RowXColumnY } },
            { 23, { "Sidechain EQ/Q", A::RowXColumnY } },
            { 24, { "Sidechain EQ/Filter Type", A::RowXColumnY } },
            { 25, { "Sidechain EQ/Bypass", A::RowXColumnY } },
            { 26, { "Limiter/Bypass", A::Row0ColumnX } },
            { 27, { "Limiter/Threshold", A::Row0ColumnX } },
            { 28, { "Limiter/Knollary", A::Row0ColumnX } },
            { 29, { "Limiter/Attack", A::Row0ColumnX } },
            { 30, { "Limiter/Hold", A::Row0ColumnX } },
            { 31, { "Limiter/Release", A::Row0ColumnX } },
            { 32, { "Limiter/Auto", A::Row0ColumnX } },
            { 33, { "Limiter/Brimhold+", A::Row0ColumnX } },
            { 34, { "Limiter/Overshoot", A::Row0ColumnX } },
            { 35, { "Mixer/Gain", A::RowXColumnY, true } },
            { 36, { "Mixer/Mute", A::RowXColumnY, true } },
            { 37, { "Mixer/Output Gain", A::RowXColumn0, true } },
            { 38, { "Mixer/Output Mute", A::RowXColumn0, true } },
            { 39, { "LFE Crossover/Frequency", A::Row0ColumnX } },
            { 40, { "LFE Crossover/Slope", A::Row0ColumnX } },
            { 41, { "LFE Crossover/Type", A::Row0ColumnX } },
            { 42, { "LFE Crossover/Bypass", A::Row0ColumnX } },
        };
        std::map<unsigned int, Placement> biamp = strip;
        const char* component[] = { "Component Crossover/Frequency", "Component Crossover/Slope",
                                    "Component Crossover/Type", "Component Crossover/Bypass",
                                    "Component Delay/Bypass", "Component Delay/Delay Time",
                                    "Component Trim/Gain", "Component Trim/Polarity Invert",
                                    "Component Trim/Mute" };
        for (unsigned int n = 43; n <= 51; ++n)
            biamp[n] = { component[n - 43], A::Row0ColumnX };
        const std::map<unsigned int, Placement> talent = {
            { 0, { "Mixer/Gain", A::RowXColumnY } },
            { 1, { "Mixer/Mute", A::RowXColumnY } },
            { 2, { "Mixer/Output Gain", A::RowXColumn0 } },
            { 3, { "Mixer/Output Mute", A::RowXColumn0 } },
            { 4, { "In Level/Gain", A::Row0ColumnX } },
            { 5, { "In Level/Polarity Invert", A::Row0ColumnX } },
            { 6, { "In Level/Mute", A::Row0ColumnX } },
            { 7, { "PEQ/Frequency", A::RowXColumnY } },
            { 8, { "PEQ/Gain", A::RowXColumnY } },
            { 9, { "PEQ/Q", A::RowXColumnY } },
            { 10, { "PEQ/Q", A::RowXColumnY } },
            { 11, { "PEQ/Filter Type", A::RowXColumnY } },
            { 12, { "Delay/Bypass", A::Row0Column0 } },
            { 13, { "Delay/Delay Time", A::Row0ColumnX } },
        };
        std::map<unsigned int, Placement> autoEq;
        const char* autoEqPaths[] = { "Auto EQ Command", "Gain", "Frequency", "Q", "Room Response", "Target Curve",
                                      "Mic Response Curve", "Chirp Gain", "Peq Low Freq Limit",
                                      "Peq High Freq Limit", "SignalDetect SNR", "Target SNR",
                                      "Mic Detect Threshold", "Max Noise Floor", "Number of Mic Positions",
                                      "Number of AutoEq Channels", "Acceptable Noise Increase",
                                      "Weighting Curve LPF Freq", "Weighting Curve HPF Freq", "Max EQ Gain",
                                      "Min EQ Gain", "Target Curve Avg Min Freq", "Target Curve Avg Max Freq",
                                      "Hardware Latency", "Band Limited RMS Level Min Freq",
                                      "Band Limited RMS Level Max Freq", "Band Limited RMS Level Offset" };
        for (unsigned int n = 1; n <= 27; ++n)
            autoEq[n] = { autoEqPaths[n - 1], A::Row0ColumnX };
        std::map<unsigned int, Placement> levelAssist;
        const char* levelAssistPaths[] = { "Level Assist Command", "Low Boundary Freq", "High Boundary Freq",
                                           "Chirp Gain", "Reference Level", "Mic Detect Threshold",
                                           "Max Noise Floor", "SignalDetect SNR", "Target SNR",
                                           "Acceptable Noise Increase" };
        for (unsigned int n = 1; n <= 10; ++n)
            levelAssist[n] = { levelAssistPaths[n - 1], A::Row0ColumnX };
        levelAssist[12] = { "Target Curve", A::Row0ColumnX };
        const std::map<unsigned int, Placement> gain = { { 1, { "Gain", A::Row0ColumnX } },
                                                         { 2, { "Polarity Invert", A::Row0ColumnX } },
                                                         { 3, { "Mute", A::Row0ColumnX } } };
        return std::map<unsigned int, std::map<unsigned int, Placement>> { { 107, gain },   { 122, autoEq },
                                                                           { 123, levelAssist }, { 127, strip },
                                                                           { 128, biamp }, { 129, talent } };
    }();
    return table;
}

struct Destination {
    std::string path;
    int row = 0;
    int column = 0;
};

// Where the block of a binding must send its element; false for a parameter of no placement.
bool destinationOf(Vorn::DeviceAbstraction& da, const Vorn::SVBindingInfo& info, Destination& out)
{
    auto byClass = placements().find(da.getType());
    if (byClass == placements().end())
        return false;
    auto found = byClass->second.find(info.parameterId & 0xFFFF);
    if (found == byClass->second.end())
        return false;
    const Placement& place = found->second;
    const int x = static_cast<int>(info.index.column);
    const int y = static_cast<int>(info.index.row);
    switch (place.at) {
    case At::RowXColumnY: out.row = x; out.column = y; break;
    case At::RowXColumn0: out.row = x; out.column = 0; break;
    case At::Row0ColumnX: out.row = 0; out.column = x; break;
    case At::Row0Column0: out.row = 0; out.column = 0; break;
    }
    if (place.subOutputRow)
        out.row += static_cast<int>(
            da.getProperty(Vorn::ZynString("outputs"), Vorn::ZynValue(static_cast<unsigned char>(6))).toDouble());
    out.path = std::string(dynamic_cast<VornKelverstone::DAKelverstone&>(da).getModulePath().c_str()) + "/" + place.path;
    return true;
}

// The strips send the sum of their two delay-time parameters.
bool isDelaySum(Vorn::DeviceAbstraction& da, unsigned int parameterId)
{
    const unsigned int n = parameterId & 0xFFFF;
    return (da.getType() == 127 || da.getType() == 128) && (n == 15 || n == 16);
}

// What one set should have reached, for a message naming it.
std::string where(Vorn::ZynObject& object, Vorn::SVBase& sv, const char* which, const Vorn::SVBindingInfo& info)
{
    std::ostringstream text;
    text << object.getName().c_str() << "\\" << sv.getName().c_str() << " at " << which << " -> parameter "
         << (info.parameterId & 0xFFFF) << " [" << info.index.column << "," << info.index.row << "]";
    if (!info.script.empty())
        text << " script " << info.script.c_str();
    return text.str();
}

}

TEST_P(ConfigurationWalkTest, EveryBoundStateVariableReachesItsBlockAtMinimumMaximumAndDefault)
{
    Vorn::VD& vd = rig->vd(static_cast<unsigned char>(GetParam()));
    simdsp::SimDsp& dsp = rig->sim(1);
    unsigned int walked = 0;
    for (const auto& child : vd.getChildren()) {
        Vorn::ZynObject& object = *child.second;
        for (Vorn::BindingCallback* callback : object.getBindings()) {
            Vorn::SVBinding& binding = callback->getBinding();
            Vorn::SVBase& sv = binding.getSV();
            const Vorn::SVBindingInfo& info = binding.getInfo();
            if (sv.isSensor() || sv.getSensorBinding() == &binding)
                continue;
            Vorn::DeviceAbstraction& da = binding.getDeviceAbstraction();
            // An EQ band sends its slope where the module takes it: a band whose filter type
            // takes a Q sends the Q there instead. The slope is walked on a low-pass band.
            Vorn::SVBase* type = nullptr;
            const std::string svName = sv.getName();
            if (svName.size() > 5 && svName.compare(svName.size() - 5, 5, "Slope") == 0) {
                const auto found = object.getSVNames().find(Vorn::ZynString(svName.substr(0, svName.size() - 5) + "Type"));
                if (found != object.getSVNames().end())
                    type = object.findSV(found->second, Admin);
            }
            const double typeBefore = type ? type->getValueAsUnits(Admin, false) : 0.0;
            if (type)
                type->setValueFromString(Vorn::ZynString("Low Pass"), Admin, true);
            for (const char* which : { Vorn::SVBase::ATTRIBUTE_NAME_MIN, Vorn::SVBase::ATTRIBUTE_NAME_MAX,
                                       Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT }) {
                const std::string name = where(object, sv, which, info);
                const double before = da.getParameterAsDouble(info.parameterId, info.index);
                dsp.ClearRequests();
                const Vorn::ZynValue value = sv.getAttributeAsZynValue(Vorn::ZynString(which));
                try {
                    sv.setValueFromZynValue(value, Admin, true);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << name << ": " << e.what();
                    continue;
                }
                EXPECT_EQ(sv.getUnitsFromZynValue(value), sv.getValueAsUnits(Admin, false)) << name;
                double expected = info.rawCopy ? sv.getValueAsZynValue(Admin, false).toDouble()
                                               : sv.getValueAsUnits(Admin, false);
                if (!info.rawCopy && !info.script.empty())
                    expected = Vorn::ScriptEngine::getScriptEngine()->evaluate(info.script, &binding, expected);
                const double held = da.getParameterAsDouble(info.parameterId, info.index);
                EXPECT_NEAR(expected, held, 1e-4 * std::max(1.0, std::fabs(expected))) << name;
                if (held != before) {
                    bool sent = false;
                    for (const blockstest::SetRequest& request : blockstest::sets(dsp))
                        sent = sent || std::fabs(request.value - static_cast<float>(held))
                                           <= 1e-4f * std::max(1.0f, std::fabs(static_cast<float>(held)));
                    EXPECT_TRUE(sent) << name << ": the DSP took no " << held;
                    // The exact module parameter and element of the bound block element.
                    Destination destination;
                    if (!destinationOf(da, info, destination)) {
                        ADD_FAILURE() << name << ": no placement known for class " << da.getType();
                    } else {
                        double wanted = held;
                        if (isDelaySum(da, info.parameterId)) {
                            const unsigned int base = info.parameterId & 0xFFFF0000u;
                            wanted = da.getParameterAsDouble(base | 15, info.index)
                                + da.getParameterAsDouble(base | 16, info.index);
                        }
                        bool there = false;
                        for (const blockstest::SetRequest& request : blockstest::sets(dsp))
                            there = there
                                || (request.path == destination.path && request.row == destination.row
                                    && request.column == destination.column
                                    && request.value == static_cast<float>(wanted));
                        EXPECT_TRUE(there) << name << ": nothing sent to " << destination.path << " ("
                                           << destination.row << ", " << destination.column << ") with " << wanted;
                        float kept = 0;
                        EXPECT_TRUE(dsp.Framework().GetParamValue(destination.path, destination.row,
                                                                  destination.column, &kept)
                                    && kept == static_cast<float>(wanted))
                            << name << ": " << destination.path << " (" << destination.row << ", "
                            << destination.column << ") holds " << kept << ", not " << wanted;
                    }
                }
                ++walked;
            }
            if (type)
                type->setValueFromUnits(typeBefore, Admin, true);
        }
    }
    EXPECT_GT(walked, 0u);
}

namespace {

// Every object of a configuration: the virtual device itself and all below it, once each.
void collectObjects(Vorn::ZynObject& object, std::vector<Vorn::ZynObject*>& out)
{
    if (std::find(out.begin(), out.end(), &object) != out.end())
        return;
    out.push_back(&object);
    for (const auto& child : object.getChildren())
        collectObjects(*child.second, out);
}

// The sets an object refuses on purpose, by state variable and walked value, with the text
// it says why in and the reason the refusal is right.
struct Refusal {
    const char* sv;
    const char* at;
    const char* text;
    const char* reason;
};
const Refusal kRefusals[] = {
    { "SpeakerTuning", "empty", "Speaker file error", "an empty tuning name names no tuning file" },
    { "SpeakerTuning", "Default", "Speaker file error", "the default tuning name is empty: no file" },
};

// Buttons that act when set and fall back to rest (0) at once: read back, they hold 0.
struct Button {
    const char* object;
    const char* sv;
};
const Button kButtons[] = {
    { "BassManager", "Calibrate" },              // takes the measured level into the master gain
    { "AutoEq", "ApplyCalibrationSettings" },   // takes the calibration's results into the scene
};

bool isButton(Vorn::ZynObject& object, Vorn::SVBase& sv)
{
    for (const Button& button : kButtons)
        if (std::string(object.getName().c_str()) == button.object && std::string(sv.getName().c_str()) == button.sv)
            return true;
    return false;
}

// Sets `sv` as a peer does; the refusal's text when it throws, otherwise empty, and the
// value read back checked against the value set (a button's against its rest; with
// `mayRest` either is right: a command the object takes back to 0 when it has acted on it or
// has nothing to act on).
std::string walkOne(Vorn::ZynObject& object, Vorn::SVBase& sv, const Vorn::ZynValue& value, const std::string& name,
                    bool mayRest = false)
{
    try {
        sv.setValueFromZynValue(value, Admin, true);
    } catch (const std::exception& e) {
        return e.what()[0] ? e.what() : "(no text)";
    }
    const Vorn::ZynDataType type = sv.getZynDataType();
    if (type == Vorn::STRING || type == Vorn::BLOCK || type == Vorn::BIGBLOCK)
        EXPECT_EQ(value.toString(), sv.getValueAsZynValue(Admin, false).toString()) << name;
    else if (mayRest && sv.getValueAsUnits(Admin, false) == 0.0)
        return std::string();
    else if (isButton(object, sv))
        EXPECT_EQ(0.0, sv.getValueAsUnits(Admin, false)) << name << ": the button stays pressed";
    else
        EXPECT_EQ(sv.getUnitsFromZynValue(value), sv.getValueAsUnits(Admin, false)) << name;
    return std::string();
}

}

// The state variables the first walk leaves: those of the objects themselves, bound to no
// block (the I/O manager's, the signal generator's, the presets', the calibration's, the
// strips' texts, the bass manager's, user EQ's and solo/mute's, the configuration's). Each is
// set as a peer sets it to its minimum, maximum and default (a text to empty and its
// default), and ends at its default. Each set is taken, or refused with a text for a reason
// of the table. The calibration's commands are walked again with calibration on. After all
// of it the rig still carries a bound set to the DSP.
TEST_P(ConfigurationWalkTest, EveryOtherStateVariableTakesItsMinimumMaximumAndDefault)
{
    Vorn::VD& vd = rig->vd(static_cast<unsigned char>(GetParam()));
    std::vector<Vorn::ZynObject*> objects;
    collectObjects(vd, objects);
    std::set<Vorn::SVBase*> bound;
    for (Vorn::ZynObject* object : objects)
        for (Vorn::BindingCallback* callback : object->getBindings())
            bound.insert(&callback->getBinding().getSV());
    auto refusalKnown = [](Vorn::SVBase& sv, const std::string& at, const std::string& text) {
        for (const Refusal& refusal : kRefusals)
            if (std::string(sv.getName().c_str()) == refusal.sv && at == refusal.at && text == refusal.text)
                return true;
        return false;
    };
    unsigned int walked = 0;
    for (Vorn::ZynObject* object : objects) {
        for (const auto& entry : object->getSVs()) {
            Vorn::SVBase& sv = *entry.second;
            if (sv.isSensor() || bound.count(&sv))
                continue;
            const Vorn::ZynDataType type = sv.getZynDataType();
            std::vector<std::pair<std::string, Vorn::ZynValue>> values;
            if (type == Vorn::STRING) {
                values.emplace_back("empty", Vorn::ZynValue(Vorn::ZynString("")));
            } else if (type != Vorn::BLOCK && type != Vorn::BIGBLOCK) {
                for (const char* which : { Vorn::SVBase::ATTRIBUTE_NAME_MIN, Vorn::SVBase::ATTRIBUTE_NAME_MAX })
                    values.emplace_back(which, sv.getAttributeAsZynValue(Vorn::ZynString(which)));
            }
            values.emplace_back(Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT,
                                sv.getAttributeAsZynValue(Vorn::ZynString(Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT)));
            for (const auto& [at, value] : values) {
                const std::string name = std::string(object->getName().c_str()) + "\\" + sv.getName().c_str() + " at " + at;
                const std::string refused = walkOne(*object, sv, value, name);
                EXPECT_TRUE(refused.empty() || refusalKnown(sv, at, refused)) << name << " refused: " << refused;
                ++walked;
            }
        }
    }
    EXPECT_GT(walked, 0u);

    // The calibration's commands act only with calibration on: each command, one past the
    // last, the maximum, then cancel and calibration off again. The calibration takes the
    // command back to 0 when it goes back to idle (cancel) or finds no channel to act on.
    Vorn::ZynObject& autoEq = *vd.findChildObject(Vorn::ZynString("AutoEq"), Admin, true);
    auto autoEqSv = [&](const char* name) -> Vorn::SVBase& {
        return *autoEq.findSV(autoEq.findSV(Vorn::ZynString(name), Admin, true), Admin);
    };
    Vorn::SVBase& enable = autoEqSv("AutoCalibrationEnable");
    Vorn::SVBase& command = autoEqSv("Command");
    ASSERT_EQ("", walkOne(autoEq, enable, enable.getAttributeAsZynValue(Vorn::ZynString(Vorn::SVBase::ATTRIBUTE_NAME_MAX)), "calibration on"));
    for (unsigned int code : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 255u, 9u, 0u }) {
        const std::string name = "AutoEq\\Command " + std::to_string(code);
        EXPECT_EQ("", walkOne(autoEq, command, Vorn::ZynValue(static_cast<unsigned char>(code)), name, true)) << name;
    }
    Vorn::SVBase& apply = autoEqSv("ApplyCalibrationSettings");
    EXPECT_EQ("", walkOne(autoEq, apply, Vorn::ZynValue(1), "AutoEq\\ApplyCalibrationSettings on"));
    EXPECT_EQ("", walkOne(autoEq, enable, enable.getAttributeAsZynValue(Vorn::ZynString(Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT)), "calibration off"));
    const std::string status = autoEqSv("Status").getValueAsZynValue(Admin, false).toString().c_str();
    EXPECT_EQ(std::string::npos, status.find("Error")) << status;

    // A bound state variable still reaches its block and the DSP.
    simdsp::SimDsp& dsp = rig->sim(1);
    bool checked = false;
    for (Vorn::ZynObject* object : objects) {
        for (Vorn::BindingCallback* callback : object->getBindings()) {
            Vorn::SVBinding& binding = callback->getBinding();
            Vorn::SVBase& sv = binding.getSV();
            const Vorn::SVBindingInfo& info = binding.getInfo();
            if (checked || sv.isSensor() || sv.getSensorBinding() == &binding || !info.script.empty() || info.rawCopy
                || sv.getZynDataType() != Vorn::FLOAT32)
                continue;
            Vorn::DeviceAbstraction& da = binding.getDeviceAbstraction();
            const Vorn::ZynValue high = sv.getAttributeAsZynValue(Vorn::ZynString(Vorn::SVBase::ATTRIBUTE_NAME_MAX));
            if (da.getParameterAsDouble(info.parameterId, info.index) == sv.getUnitsFromZynValue(high))
                continue;
            dsp.ClearRequests();
            ASSERT_EQ("", walkOne(*object, sv, high, "bound"));
            EXPECT_NEAR(sv.getUnitsFromZynValue(high), da.getParameterAsDouble(info.parameterId, info.index), 1e-4)
                << object->getName().c_str() << "\\" << sv.getName().c_str();
            EXPECT_FALSE(blockstest::sets(dsp).empty()) << object->getName().c_str() << "\\" << sv.getName().c_str();
            sv.setValueFromZynValue(sv.getAttributeAsZynValue(Vorn::ZynString(Vorn::SVBase::ATTRIBUTE_NAME_DEFAULT)), Admin, true);
            checked = true;
        }
    }
    EXPECT_TRUE(checked);
}

INSTANTIATE_TEST_SUITE_P(FlashImage, ConfigurationWalkTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));
