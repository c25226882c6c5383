// Permission checks run on every read and write of a state variable: the repeated check
// of one state variable by one user is served by the one-entry cache, a check that moves
// between state variables searches the per-state-variable table. A login costs one
// password-hash derivation at the default rounds.
#include "framework/config/PasswordHash.h"
#include "framework/objects/ObjectSecurity.h"

#include <benchmark/benchmark.h>

using namespace Vorn;

namespace {

ObjectSecurity populated()
{
    ObjectSecurity security;
    for (unsigned short user = 2; user < 10; ++user) {
        security.setUserPermissions(user, 0x1);
        for (unsigned short sv = 0; sv < 200; ++sv)
            security.setSVUserPermissions(user, sv, 0x10000);
    }
    return security;
}

void RepeatedStateVariableCheck(benchmark::State& state)
{
    ObjectSecurity security = populated();
    for (auto _ : state)
        benchmark::DoNotOptimize(security.getSVUserPermissions(5, 120, 0x30000));
}
BENCHMARK(RepeatedStateVariableCheck);

void AlternatingStateVariableCheck(benchmark::State& state)
{
    ObjectSecurity security = populated();
    unsigned short sv = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(security.getSVUserPermissions(5, sv, 0x30000));
        sv = static_cast<unsigned short>((sv + 37) % 200);
    }
}
BENCHMARK(AlternatingStateVariableCheck);

void PasswordCheckAtDefaultRounds(benchmark::State& state)
{
    const std::string record = PasswordHash::make("a password");
    for (auto _ : state)
        benchmark::DoNotOptimize(PasswordHash::verify("a password", record));
}
BENCHMARK(PasswordCheckAtDefaultRounds)->Unit(benchmark::kMillisecond);

}
