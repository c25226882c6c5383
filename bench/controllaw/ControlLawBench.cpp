// Text -> value -> text round trips through the built-in laws, beside a plain
// strtod/snprintf of the same numbers, to keep the cost of the law's text path in view.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "framework/controllaw/ControlLaw.h"
#include "framework/controllaw/ControlLawFactory.h"

namespace {

struct Sample {
    uint16_t id;
    const char* text;
    double number; // the same value as a plain number, in the plain unit
};

const Sample samples[] = {
    {1606, "-3.0dB", -3.0},     {1611, "1.5kHz", 1500.0}, {1601, "20 kHz", 20000.0},
    {1604, "500ms", 0.5},       {1612, "4.0 dBu", 4.0},   {1613, "21.5C", 21.5},
    {1610, "12.5%", 12.5},      {1506, "0.125", 0.125},   {1504, "-123456", -123456.0},
};

struct Startup {
    Startup() { Vorn::ControlLawFactory::startup(); }
};

const Vorn::ControlLawBase* law(uint16_t id)
{
    static Startup startup;
    return Vorn::ControlLawFactory::getControlLaw(id);
}

template <typename T>
Vorn::ZynString roundTrip(const Vorn::ControlLaw<T>& l, const Vorn::ZynString& text,
                          const Vorn::ControlLawStringFormat& format)
{
    const T value = l.fromString(text);
    return l.toString(value, l.getMin(), l.getMax(), false, false, format);
}

void BM_LawRoundTrip(benchmark::State& state)
{
    const Sample& s = samples[state.range(0)];
    const Vorn::ControlLawBase* base = law(s.id);
    const Vorn::ZynString text(s.text);
    const Vorn::ControlLawStringFormat format;
    for (auto _ : state) {
        Vorn::ZynString out;
        if (auto* f = dynamic_cast<const Vorn::ControlLaw<float>*>(base))
            out = roundTrip(*f, text, format);
        else if (auto* i = dynamic_cast<const Vorn::ControlLaw<int>*>(base))
            out = roundTrip(*i, text, format);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(s.text);
}

void BM_PlainRoundTrip(benchmark::State& state)
{
    const Sample& s = samples[state.range(0)];
    const std::string text(s.text);
    for (auto _ : state) {
        char* end = nullptr;
        const double value = std::strtod(text.c_str(), &end);
        char buffer[80];
        const int n = std::snprintf(buffer, sizeof buffer, "%.6f", value);
        std::string out(buffer, n > 0 ? static_cast<std::size_t>(n) : 0u);
        benchmark::DoNotOptimize(out);
    }
    state.SetLabel(s.text);
}

void BM_LawFromUnits(benchmark::State& state)
{
    const Sample& s = samples[state.range(0)];
    const Vorn::ControlLawBase* base = law(s.id);
    for (auto _ : state)
        benchmark::DoNotOptimize(base->getZynValueFromUnits(s.number));
    state.SetLabel(s.text);
}

constexpr int sampleCount = static_cast<int>(sizeof samples / sizeof samples[0]);

} // namespace

BENCHMARK(BM_LawRoundTrip)->DenseRange(0, sampleCount - 1);
BENCHMARK(BM_PlainRoundTrip)->DenseRange(0, sampleCount - 1);
BENCHMARK(BM_LawFromUnits)->DenseRange(0, sampleCount - 1);
