// Text typed by users reaches the brand laws through fromString. The first two bytes
// name a law id (big-endian; an id that is not registered picks one of the registered
// ids), the rest is the text. The value read is shown, normalised, validated and
// stepped as a state variable would; the text forms whose text names one value exactly
// must read back what they show.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "app/controllaws/BrandControlLaws.h"
#include "app/controllaws/PelmorControlLaws.h"
#include "app/controllaws/TlxControlLaws.h"
#include "framework/controllaw/ControlLawFactory.h"
#include "fuzz/Check.h"
#include "fuzz/TypedLaw.h"

using namespace Vorn;
using fuzzcheck::check;

namespace {

struct Laws {
    std::vector<uint16_t> ids;

    Laws()
    {
        addBrandControlLaws();
        for (const auto& entry : ControlLawFactory::getIDMap())
            ids.push_back(entry.first);
    }
};

template <typename T>
void exercise(const ControlLaw<T>& law, const ZynString& text)
{
    const T value = law.fromString(text);
    const ControlLawStringFormat format;
    for (bool outs : {false, true}) {
        const ZynString shown = law.toString(value, law.getMin(), law.getMax(), outs, outs, format);
        law.fromString(shown);
    }
    if constexpr (lawdetail::IsNumerical<T>::value) {
        const double n = law.toNormalized(value, law.getMin(), law.getMax());
        law.fromNormalized(n, law.getMin(), law.getMax(), value);
        T checked = value;
        law.validateValue(law.getMin(), law.getMax(), true, true, checked);
        law.rangeCheckValue(law.getMin(), law.getMax(), true, true, checked);
        // The Tlx law traces every step on standard output.
        if (!dynamic_cast<const TlxLogGainControlLaw*>(&law)) {
            for (int steps : {1, -1, 1000}) {
                T stepped = checked;
                law.step(steps, law.getMin(), law.getMax(), true, true, stepped);
            }
        }
    }
}

// Address, hexadecimal, time-span and unsigned texts each name exactly one value.
void readsBack(const ControlLawBase* base, const ZynString& text)
{
    const PelmorUnsignedControlLaw* law = dynamic_cast<const PelmorUnsignedControlLaw*>(base);
    if (!law || dynamic_cast<const PelmorRealTimeClockControlLaw*>(base))
        return;
    const int value = law->fromString(text);
    const ZynString shown = law->toString(value, 0, -1, false, false, ControlLawStringFormat());
    check(law->fromString(shown) == value, "a text-form law did not read back what it showed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Laws laws;
    if (size < 2)
        return 0;
    uint16_t id = static_cast<uint16_t>(data[0] << 8 | data[1]);
    if (!ControlLawFactory::hasControlLaw(id))
        id = laws.ids[id % laws.ids.size()];
    const ZynString text(reinterpret_cast<const char*>(data + 2), size - 2);
    const ControlLawBase* law = ControlLawFactory::getControlLaw(id);

    law->getZynValueFromString(text);
    fuzzcheck::withTypedLaw<int, unsigned char, unsigned short, unsigned int, float, ZynString, ZynBlock>(
        law, [&](const auto& typed) { exercise(typed, text); });
    readsBack(law, text);
    return 0;
}
