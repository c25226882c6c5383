#include "tests/gfx/GfxTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace gfxtest {

TestFrame::TestFrame()
    : CDisplayFormat(nullptr, nullptr)
    , draw_(kBufferSize + 2 * kGuard, kGuardByte)
    , shadow_(kBufferSize + 2 * kGuard, kGuardByte)
{
    std::fill(draw_.begin() + kGuard, draw_.end() - kGuard, 0);
    std::fill(shadow_.begin() + kGuard, shadow_.end() - kGuard, 0);
    drawBuffer = Draw();
    shadowBuffer = Shadow();
}

bool TestFrame::GuardsIntact() const
{
    for (auto const* buffer : {&draw_, &shadow_})
        for (unsigned i = 0; i < kGuard; ++i)
            if ((*buffer)[i] != kGuardByte || (*buffer)[buffer->size() - 1 - i] != kGuardByte)
                return false;
    return true;
}

std::string FrameText(CDisplayFormat const& frame, bool shadow)
{
    unsigned char const* bytes = shadow ? frame.ShadowBuffer() : frame.DrawBuffer();
    std::string text;
    for (unsigned y = 0; y < CDisplayFormat::kHeight; ++y) {
        for (unsigned x = 0; x < CDisplayFormat::kWidth; ++x)
            text += ((bytes[x + CDisplayFormat::kWidth * (y / 8)] >> (y % 8)) & 1) ? '#' : '.';
        text += '\n';
    }
    return text;
}

std::string ReadFile(std::string const& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::string ReadGolden(std::string const& name)
{
    return ReadFile(std::string(GFX_GOLDEN_DIR) + "/" + name);
}

void ExpectGolden(std::string const& name, std::string const& actual)
{
    ExpectGoldenIn(GFX_GOLDEN_DIR, name, actual);
}

void ExpectGoldenIn(std::string const& dir, std::string const& name, std::string const& actual)
{
    const std::string expected = ReadFile(dir + "/" + name);
    if (expected == actual)
        return;
    {
        std::ofstream out(name + ".actual", std::ios::binary);
        out << actual;
    }
    std::istringstream e(expected), a(actual);
    std::string el, al;
    int line = 1;
    while (true) {
        const bool moreE = static_cast<bool>(std::getline(e, el));
        const bool moreA = static_cast<bool>(std::getline(a, al));
        if (!moreE && !moreA)
            break;
        if (el != al || moreE != moreA) {
            ADD_FAILURE() << name << " differs from its golden file at line " << line << "\n  expected: " << el
                          << "\n  actual:   " << al << "\n(the whole actual output is in " << name << ".actual)";
            return;
        }
        ++line;
    }
    ADD_FAILURE() << name << " differs from its golden file";
}

}
