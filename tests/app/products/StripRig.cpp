#include "tests/app/products/StripRig.h"

#include "app/products/ProductClasses.h"
#include "framework/controllaw/ControlLawStringFormat.h"
#include "framework/scripting/ScriptManager.h"
#include "framework/objects/DeviceAbstraction.h"
#include "framework/objects/Node.h"
#include "framework/objects/SVBase.h"
#include "framework/objects/ZynObject.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace productstest {

std::string flashFile(const std::string& unitPath)
{
    std::ifstream in(std::string(VANTLE_DATA_DIR) + unitPath);
    if (!in)
        throw std::runtime_error("no flash file " + unitPath);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

namespace {

const char* const kDAClasses[] = { "ChannelStrip", "BiampChannelStrip", "TalentChannelStrip" };
// Class id and file of each processing-object class, block holders first.
const std::pair<unsigned short, const char*> kPOClasses[] = {
    { 1908, "ChannelStripBlock" }, { 1909, "BiampChannelStripBlock" }, { 1911, "MonoChannelStrip" },
    { 1912, "SubChannelStrip" },   { 1913, "BiampChannelStrip" },      { 1914, "TalentChannelStrip" },
    { 1915, "BassManager" },       { 1916, "UserEQ" },                 { 1917, "FrameDelay" },
    { 1918, "SoloMute" },
};

}

StripRig::StripRig(const std::vector<std::string>& objects)
{
    // Class files count their repetitions and bindings convert through scripts.
    static bool scripting = [] {
        Vorn::ScriptManager::getScriptManager()->startup();
        return true;
    }();
    (void)scripting;
    BootHooks hooks;
    addBuiltProductClasses(hooks);
    for (auto& hook : hooks.productClasses)
        hook.second();
    for (const char* name : kDAClasses)
        designRig.addDAClass(flashFile(std::string("/mnt/nandfs/usr/xml/DA/") + name + ".xml"));
    for (const auto& entry : kPOClasses)
        designRig.addPOClass(entry.first, flashFile(std::string("/mnt/nandfs/usr/xml/PO/") + entry.second + ".xml"));
    designRig.addDesignVD();
    designRig.activate(blockstest::DesignRig::design(objects));
    designRig.node().initDeviceAbstractions();
    designRig.compileAndConnect();
    designRig.router().idle(false);
    designRig.node().pushSVs();
    designRig.node().enableValidation(true);
}

Vorn::SVBase& StripRig::sv(unsigned int objectId, unsigned short id)
{
    return *object(objectId).findSV(id, Vorn::Admin);
}

void StripRig::set(unsigned int objectId, const std::string& name, const std::string& text)
{
    sv(objectId, name).setValueFromString(text, Vorn::Admin, true);
}

std::string StripRig::get(unsigned int objectId, const std::string& name)
{
    return sv(objectId, name).getValueAsString(Vorn::Admin, Vorn::ControlLawStringFormat(), false);
}

double StripRig::units(unsigned int objectId, unsigned short id)
{
    return sv(objectId, id).getValueAsUnits(Vorn::Admin, false);
}

float StripRig::dsp(const std::string& path, int row, int column)
{
    float value = NAN;
    designRig.sim(1).Framework().GetParamValue(path, row, column, &value);
    return value;
}

Vorn::DeviceAbstraction& StripRig::block(unsigned int holderId)
{
    return *object(holderId).findDeviceAbstraction(0u);
}

double StripRig::blockValue(unsigned int holderId, unsigned int number, unsigned int x, unsigned int y)
{
    Vorn::DeviceAbstraction& da = block(holderId);
    return da.getParameterAsDouble((da.getType() << 16) | number, Vorn::DAParameterIndex(x, y));
}

void StripRig::tick(unsigned int times, unsigned int ms)
{
    for (unsigned int i = 0; i < times; ++i)
        designRig.node().timerTick(ms);
}

}
