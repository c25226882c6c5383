// Text typed by users reaches the control laws through fromString, and console users
// give format texts for the values they read. The first byte picks a law (or, with its
// top bit set, reads the rest as a format text); the rest is the text.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/controllaw/ControlLawFactory.h"
#include "framework/controllaw/LogControlLaw.h"
#include "framework/controllaw/StandardFormatters.h"
#include "fuzz/Check.h"
#include "fuzz/TypedLaw.h"

using namespace Vorn;
using fuzzcheck::check;

namespace {

struct Laws {
    std::vector<uint16_t> ids;
    ControlLaw<float>* withOuts;

    Laws()
    {
        ControlLawFactory::startup();
        for (const auto& entry : ControlLawFactory::getIDMap())
            ids.push_back(entry.first);
        withOuts = new ControlLaw<float>(hzFormatter, 20, 20000, OutValue<float>(0, "off"),
                                         OutValue<float>(30000, "max"));
        withOuts->addEnum("zero");
        ids.push_back(0);
    }
};

template <typename T>
void roundTrip(const ControlLaw<T>& law, const ZynString& text, const ControlLawStringFormat& format)
{
    const T value = law.fromString(text);
    if constexpr (lawdetail::IsNumerical<T>::value) {
        const bool inRange = lawdetail::lessEq(law.getMin(), value) && lawdetail::lessEq(value, law.getMax());
        const bool isOut = (law.hasMinOut() && lawdetail::equal(value, law.getMinOut().value)) ||
                           (law.hasMaxOut() && lawdetail::equal(value, law.getMaxOut().value));
        check(inRange || isOut, "fromString gave a value outside the law");
        const double fraction = law.toNormalized(value, law.getMin(), law.getMax());
        check(fraction == fraction, "normalised value is NaN");
    }
    const ZynString shown = law.toString(value, law.getMin(), law.getMax(), true, true, format);
    law.fromString(shown);
}

void anyLaw(const ControlLawBase* law, const ZynString& text, const ControlLawStringFormat& format)
{
    fuzzcheck::withTypedLaw<signed char, unsigned char, short, unsigned short, int, unsigned int, float, double,
                            long long, unsigned long long, ZynString, ZynBlock, ZynBigBlock, ZynUnits, ZynPercent,
                            ZynError>(law, [&](const auto& typed) { roundTrip(typed, text, format); });
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Laws laws;
    if (size == 0)
        return 0;
    const ZynString text(reinterpret_cast<const char*>(data + 1), size - 1);

    if (data[0] & 0x80) {
        ControlLawStringFormat format;
        format.fromString(text);
        check(format.precision >= 0 && format.precision <= ControlLawStringFormat::MAX_PRECISION,
              "format precision out of bounds");
        roundTrip(*laws.withOuts, "1.5k", format);
        roundTrip(static_cast<const ControlLaw<double>&>(*ControlLawFactory::getControlLaw(1507)), "-1e300",
                  format);
        format.toString();
        return 0;
    }

    const uint16_t id = laws.ids[data[0] % laws.ids.size()];
    const ControlLawBase* law = id == 0 ? laws.withOuts : ControlLawFactory::getControlLaw(id);
    law->getZynValueFromString(text);
    anyLaw(law, text, ControlLawStringFormat());
    return 0;
}
