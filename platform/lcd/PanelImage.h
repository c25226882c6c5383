#pragma once
// Pictures of the LCD for people to look at: a one-bit image as a PBM ("P4") file and as
// a one-bit greyscale PNG. A set pixel of the image is a dark pixel of the picture.
#include <cstdint>
#include <string>
#include <vector>

namespace platform {
namespace lcd {

class Panel;

// A one-bit image, row after row from the top, one entry (0 or 1) per pixel.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    bool at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x] != 0; }
};

// What the panel's glass shows.
Image shownImage(const Panel& panel);

std::string encodePbm(const Image& image);
std::string encodePng(const Image& image);

// Writes the file at a host path through a temporary file and a rename, so a reader
// never sees half a picture; creates the folder. Returns false when it cannot.
bool writeFileAtomically(const std::string& hostPath, const std::string& contents);

}
}
