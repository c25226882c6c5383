#pragma once
// Helpers of the window library's tests: a frame buffer display whose flushes are
// recorded, the image as text rows ('#' set, '.' clear) and golden-file comparison.
#include "gfx/DisplayFormat.h"

#include <string>
#include <vector>

namespace gfxtest {

// A page frame buffer over buffers of its own, guarded on both sides so that a write
// outside the 1024 bytes shows.
class TestFrame : public CDisplayFormat {
public:
    static constexpr unsigned kGuard = 64;
    static constexpr unsigned char kGuardByte = 0xA5;

    TestFrame();
    void Flush(rectangle const& area) override { flushes.push_back(area); }

    unsigned char* Draw() { return draw_.data() + kGuard; }
    unsigned char* Shadow() { return shadow_.data() + kGuard; }
    bool GuardsIntact() const;

    std::vector<rectangle> flushes;

private:
    std::vector<unsigned char> draw_;
    std::vector<unsigned char> shadow_;
};

// The draw buffer (or the shadow buffer) as 64 rows of 128 characters.
std::string FrameText(CDisplayFormat const& frame, bool shadow = false);

// Compares `actual` with tests/gfx/golden/<name>; on a difference, writes the actual
// text next to the test binary as <name>.actual and fails with the first differing line.
void ExpectGolden(std::string const& name, std::string const& actual);
// The same with the golden files in `dir`.
void ExpectGoldenIn(std::string const& dir, std::string const& name, std::string const& actual);

// The full text of a golden file.
std::string ReadGolden(std::string const& name);
std::string ReadFile(std::string const& path);

}
