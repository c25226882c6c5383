// Every configuration of the flash image (data/) activated onto a simulated DSP, as the
// device manager activates it: the class files of data/ are read, the design of
// configuration n is activated, compiled, connected and its state variables pushed. Then
// each state variable bound to a block parameter (by its class file or by its product
// object: strips, user EQ, bass manager, frame delay, calibration) is set to its minimum,
// its maximum and its default, as a peer sets it: the bound block parameter holds the value
// the binding computes (through its script when it has one), and the DSP took that value
// whenever the block parameter changed.
#include "tests/app/blocks/BlockRig.h"
#include "tests/app/products/StripRig.h"
#include "tests/support/TempRoot.h"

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
#include <memory>
#include <regex>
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
                }
                ++walked;
            }
            if (type)
                type->setValueFromUnits(typeBefore, Admin, true);
        }
    }
    EXPECT_GT(walked, 0u);
}

INSTANTIATE_TEST_SUITE_P(FlashImage, ConfigurationWalkTest, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));
