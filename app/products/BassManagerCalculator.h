#pragma once
// The computation behind the bass manager: from the mix level of every unit input in
// every main strip and the mix level of every main strip in every sub strip, the level at
// which each sub strip takes each input (the in-phase amplitude sum of what the
// bass-managed main strips take of it), and for low-frequency-effects inputs the level at
// which each sub output takes the input directly. Levels in dB; -120 dB is silence.
#include <vector>

class BassManagerCalculator {
public:
    static const double MUTE_LEVEL_LIN;

    struct Main {
        std::vector<double> levels;
        int bassManaged = 0;
        std::vector<double> workingLevels;
    };
    struct Sub {
        std::vector<double> levels;
        std::vector<double> gains;
        std::vector<double> summedLevels;
        std::vector<double> gatedLevels;
    };

    BassManagerCalculator(int numInputs, int numMains, int numSubs);

    void Calculate();

    int numInputs;
    int numMains;
    int numSubs;
    std::vector<Main> mains;
    std::vector<Sub> subs;
    std::vector<int> lfeFlags;
    int enabled = 0;
};
