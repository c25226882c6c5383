#pragma once
// Small text helpers shared by the DSP command utility's sources.
#include "dspbrowser/ZkString.h"

#include <string>

namespace dspcmdtext {

inline Kelverstone::String str(const std::string& text)
{
    return Kelverstone::String(text.c_str());
}

inline std::string quoted(const Kelverstone::String& text)
{
    return "\"" + std::string(text.c_str()) + "\"";
}

}
