#include "app/products/BassManagerCalculator.h"

#include <cmath>

const double BassManagerCalculator::MUTE_LEVEL_LIN = std::pow(10.0, -6.0);

namespace {

constexpr double kMuteLevel = -120.0;

}

BassManagerCalculator::BassManagerCalculator(int inputs, int mainCount, int subCount)
    : numInputs(inputs < 0 ? 0 : inputs)
    , numMains(mainCount < 0 ? 0 : mainCount)
    , numSubs(subCount < 0 ? 0 : subCount)
    , mains(static_cast<std::size_t>(numMains))
    , subs(static_cast<std::size_t>(numSubs))
    , lfeFlags(static_cast<std::size_t>(numInputs), 0)
{
    const std::size_t inputCount = static_cast<std::size_t>(numInputs);
    for (Main& main : mains) {
        main.levels.assign(inputCount, kMuteLevel);
        main.workingLevels.assign(inputCount, kMuteLevel);
    }
    for (Sub& sub : subs) {
        sub.levels.assign(inputCount, kMuteLevel);
        sub.gains.assign(static_cast<std::size_t>(numMains), kMuteLevel);
        sub.summedLevels.assign(inputCount, kMuteLevel);
        sub.gatedLevels.assign(inputCount, kMuteLevel);
    }
}

void BassManagerCalculator::Calculate()
{
    for (Main& main : mains)
        main.workingLevels = main.levels;
    for (Sub& sub : subs) {
        for (std::size_t k = 0; k < static_cast<std::size_t>(numInputs); ++k) {
            double sum = 0.0;
            for (std::size_t i = 0; i < mains.size(); ++i) {
                double x = std::pow(10.0, (mains[i].workingLevels[k] + sub.gains[i]) / 20.0);
                if (x <= MUTE_LEVEL_LIN || mains[i].bassManaged == 0 || enabled == 0)
                    x = 0.0;
                sum += x;
            }
            const double level = sum > 0.0 ? 20.0 * std::log10(sum) : kMuteLevel;
            sub.summedLevels[k] = level < kMuteLevel ? kMuteLevel : level;
            sub.gatedLevels[k] = lfeFlags[k] != 0 ? sub.levels[k] : kMuteLevel;
        }
    }
}
