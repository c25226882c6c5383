#pragma once
// A loudspeaker tuning: the identity of one cabinet and, per input of the cabinet, the
// processing the channel strip applies to the signal feeding it (parametric filters,
// crossover filters, gain, delay, polarity, limiter). The texts of filter types, shapes
// and limiter modes are kept as written; the channel strip gives them their meaning.
//
// Tunings are XML files, one per tuning, read with the element walk of ticpp. Every
// attribute is optional: an absent one leaves the field as it was. Numbers are read as a
// stream extraction (text after the number is ignored; a text that does not start with a
// number fails the load); a frequency whose text contains "kHz" is in kilohertz, a time
// whose text contains "us" is in microseconds; a flag is true only for the text "True".
#include "framework/core/ZynString.h"

#include <cstdint>
#include <vector>

namespace ticpp {
class Element;
}

// The largest tuning file the reader accepts, in bytes.
constexpr std::uintmax_t MAX_TUNING_FILE_SIZE = 1024 * 1024;

class InputFilter {
public:
    void parse(ticpp::Element& element);

    float frequency = 0;
    float gain = 0;
    float q = 0;
    float slope = 0;
    Vorn::ZynString type;
    Vorn::ZynString shape;
};

class BandpassFilter {
public:
    void parse(ticpp::Element& element);

    float frequency = 0;
    Vorn::ZynString shape;
};

class Limiter {
public:
    void parse(ticpp::Element& element);

    float knollary = 0;
    float attack = 0;
    float hold = 0;
    float release = 0;
    float overshoot = 0;
    Vorn::ZynString autoMode = "Off";
    Vorn::ZynString brimholdPlus = "Off";
};

class CabinetInput {
public:
    void parse(ticpp::Element& element);

    Vorn::ZynString type;
    float impedance = 0;
    float sensitivity = 0;
    float gain = 0;
    // Milliseconds.
    float delay = 0;
    // "Normal" or "Inverted".
    Vorn::ZynString polarity = "Normal";
    BandpassFilter highPass;
    BandpassFilter lowPass;
    Limiter limiter;
    std::vector<InputFilter> filters;
};

class Cabinet {
public:
    void parse(ticpp::Element& element);
    // Replaces `out` with the cabinet's identity as one element "<Cabinet .../>".
    void createXML(Vorn::ZynString& out) const;

    Vorn::ZynString type;
    Vorn::ZynString brand;
    Vorn::ZynString series;
    Vorn::ZynString model;
    Vorn::ZynString usage;
    bool powered = false;
    std::uint32_t inputCount = 0;
    std::uint32_t driverCount = 0;
    bool locked = false;
    Vorn::ZynString sourceProduct;
    Vorn::ZynString targetProduct;
    std::vector<CabinetInput> inputs;
    std::vector<InputFilter> filters;
    Limiter limiter;
};

class SpeakerTuning {
public:
    // Loads the tuning file at the unit path `path` over this object. A missing or
    // oversized file is printed and thrown as VornException "Speaker file error", the
    // object unchanged; any other failure (malformed XML, a name not ending in ".xml", a
    // number that does not read) prints "Exception Loading Speaker Tuning" and returns,
    // keeping what was read before it.
    void loadSpeakerTuning(const Vorn::ZynString& path);
    void parse(ticpp::Element& root);

    Vorn::ZynString version;
    Vorn::ZynString name;
    Vorn::ZynString codeName;
    Vorn::ZynString brand;
    Vorn::ZynString series;
    Vorn::ZynString className;
    Vorn::ZynString sourceProduct;
    Vorn::ZynString targetProduct;
    bool locked = false;
    Cabinet cabinet;
};

// Prints "Exception: Speaker tuning Error: " and `what`: once for each strip whose tuning
// fails at a switch or a recall (its file gone, say), so a few switches print in full
// (TUNING_ERRORS_A_MINUTE lines a minute), and switches again and again are bounded: the
// rest are counted and said a minute later.
constexpr unsigned int TUNING_ERRORS_A_MINUTE = 100;
void reportTuningError(const std::string& what);
