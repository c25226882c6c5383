// All four brand tables registered in their order, beside the built-in laws.
#include <typeinfo>

#include "app/controllaws/BrandControlLaws.h"
#include "app/controllaws/HalvoControlLaws.h"
#include "app/controllaws/PelmorControlLaws.h"
#include "app/controllaws/TlxControlLaws.h"
#include "app/controllaws/vmkControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "tests/app/controllaws/RegistryFixture.h"

using namespace Vorn;

using BrandControlLawsTest = RegistryTest;

TEST_F(BrandControlLawsTest, HalvoReplacesFourPelmorIdsAndTheirNamesFollow)
{
    ControlLawFactory::startup();
    const std::size_t builtinIds = ControlLawFactory::getIDMap().size();
    const std::size_t builtinNames = ControlLawFactory::getNameMap().size();
    addBrandControlLaws();

    // 56 Pelmor + 181 Halvo - 4 shared + 13 vmk + 1 Tlx ids; 52 + 185 + 13 + 1 names.
    EXPECT_EQ(builtinIds + 247, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(builtinNames + 251, ControlLawFactory::getNameMap().size());

    const ControlLawBase& law901 = *ControlLawFactory::getControlLaw(901);
    const ControlLawBase& law904 = *ControlLawFactory::getControlLaw(904);
    const ControlLawBase& law907 = *ControlLawFactory::getControlLaw(907);
    EXPECT_EQ(typeid(ControlLaw<unsigned char>), typeid(law901));
    EXPECT_EQ(typeid(ControlLaw<unsigned short>), typeid(law904));
    EXPECT_EQ(typeid(ControlLaw<float>), typeid(law907));
    const struct {
        const char* pelmorName;
        const char* halvoName;
    } shared[] = {{"PelmorByte", "HalvoByte"}, {"PelmorWord", "HalvoWord"}, {"PelmorString", "HalvoString"}};
    for (const auto& s : shared)
        EXPECT_EQ(ControlLawFactory::getControlLaw(s.halvoName), ControlLawFactory::getControlLaw(s.pelmorName))
            << s.pelmorName;
    const auto& byte = lawAs<ControlLaw<unsigned char>>("PelmorByte");
    EXPECT_EQ(0, byte.getMin());
    EXPECT_EQ(255, byte.getMax());
    // "PelmorFreeMemory" still leads to the last Pelmor law of that name.
    EXPECT_EQ(917, ControlLawFactory::getSVClassID("PelmorFreeMemory"));
    EXPECT_NO_THROW(lawAs<PelmorControlLaw>(917));

    // One law of every family, and the built-in laws untouched.
    EXPECT_NO_THROW(lawAs<PelmorGainControlLaw>("PelmorGain"));
    EXPECT_NO_THROW(lawAs<HalvoGainReductionControlLaw>("SVGainReduction"));
    EXPECT_NO_THROW(lawAs<vmkDelayControlLaw>("vmkDelay"));
    EXPECT_NO_THROW(lawAs<TlxLogGainControlLaw>("TlxLogGain"));
    EXPECT_FALSE(ControlLawFactory::getControlLaw(1504)->isOutTextWholeMatch());
}

TEST_F(BrandControlLawsTest, AnIdRegisteredAgainHoldsTheNewLaw)
{
    // A law registered twice under one id: the registry keeps one and deletes the
    // other exactly once (checked by the address sanitizer).
    registerBrandControlLaw(7, new HalvoGainControlLaw(), "first");
    registerBrandControlLaw(7, new HalvoGainControlLaw(), "second");
    EXPECT_EQ(1u, ControlLawFactory::getIDMap().size());
    EXPECT_EQ(7, ControlLawFactory::getSVClassID("first"));
    EXPECT_TRUE(ControlLawFactory::getControlLaw(7)->isOutTextWholeMatch());
}
