#include "platform/lcd/PanelImage.h"

#include "platform/lcd/LcdPanel.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace platform {
namespace lcd {

namespace {

std::uint32_t crc32(const std::string& bytes, std::size_t from)
{
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t c = 0xFFFFFFFFu;
    for (std::size_t i = from; i < bytes.size(); ++i)
        c = table[(c ^ static_cast<std::uint8_t>(bytes[i])) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void putBigEndian32(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value >> 24);
    out += static_cast<char>(value >> 16);
    out += static_cast<char>(value >> 8);
    out += static_cast<char>(value);
}

void putChunk(std::string& out, const char* type, const std::string& body)
{
    putBigEndian32(out, static_cast<std::uint32_t>(body.size()));
    std::string typed(type, 4);
    typed += body;
    out += typed;
    putBigEndian32(out, crc32(typed, 0));
}

// Packed rows, most significant bit first, each row padded to whole bytes.
std::string packedRows(const Image& image, bool darkIsOne, bool filterBytes)
{
    std::string rows;
    const int rowBytes = (image.width + 7) / 8;
    for (int y = 0; y < image.height; ++y) {
        if (filterBytes)
            rows += '\0';
        for (int b = 0; b < rowBytes; ++b) {
            unsigned byte = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = b * 8 + bit;
                // Bits past the right edge pad the row in white.
                const bool one = x < image.width ? image.at(x, y) == darkIsOne : !darkIsOne;
                if (one)
                    byte |= 0x80u >> bit;
            }
            rows += static_cast<char>(byte);
        }
    }
    return rows;
}

}

Image shownImage(const Panel& panel)
{
    Image image;
    image.width = Panel::kWidth;
    image.height = Panel::kHeight;
    image.pixels.resize(static_cast<std::size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            image.pixels[static_cast<std::size_t>(y) * image.width + x] = panel.shown(x, y) ? 1 : 0;
    return image;
}

std::string encodePbm(const Image& image)
{
    std::string out = "P4\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n";
    return out + packedRows(image, true, false);
}

std::string encodePng(const Image& image)
{
    std::string out("\x89PNG\r\n\x1a\n", 8);

    std::string header;
    putBigEndian32(header, static_cast<std::uint32_t>(image.width));
    putBigEndian32(header, static_cast<std::uint32_t>(image.height));
    header += '\x01';   // one bit per pixel
    header += '\x00';   // greyscale: 0 black, 1 white
    header += '\x00';   // deflate
    header += '\x00';   // adaptive filtering (every row uses filter 0)
    header += '\x00';   // not interlaced
    putChunk(out, "IHDR", header);

    // A zlib stream of stored (uncompressed) deflate blocks: small pictures need no more.
    const std::string raw = packedRows(image, false, true);
    std::string z;
    z += '\x78';
    z += '\x01';
    std::size_t pos = 0;
    do {
        const std::size_t n = raw.size() - pos < 65535 ? raw.size() - pos : 65535;
        const bool last = pos + n == raw.size();
        z += static_cast<char>(last ? 1 : 0);
        z += static_cast<char>(n & 0xFF);
        z += static_cast<char>(n >> 8);
        z += static_cast<char>(~n & 0xFF);
        z += static_cast<char>((~n >> 8) & 0xFF);
        z.append(raw, pos, n);
        pos += n;
    } while (pos < raw.size());
    std::uint32_t a = 1, b = 0;
    for (char c : raw) {
        a = (a + static_cast<std::uint8_t>(c)) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian32(z, (b << 16) | a);
    putChunk(out, "IDAT", z);
    putChunk(out, "IEND", std::string());
    return out;
}

bool writeFileAtomically(const std::string& hostPath, const std::string& contents)
{
    std::error_code ec;
    const std::filesystem::path path(hostPath);
    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path(), ec);
    const std::string temporary = hostPath + ".tmp" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out.flush())
            return false;
    }
    std::filesystem::rename(temporary, path, ec);
    if (ec) {
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

}
}
