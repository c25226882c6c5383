// The whole loader run against a board that answers with the input: the version file,
// the board image and what the board's application and boot monitor send. The input is
// a length byte and the version file's text (0xFF: no file), a 16-bit little-endian
// length and the image (0xFFFF: no file), then the board's bytes, which reach the
// serial port all at once after the loader's first request. The run must end with the
// status 0 or 1, and a version file it writes must hold a version number.
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"
#include "platform/serial/PtyPeer.h"
#include "programs/fabkindler/Loader.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>

using fuzzcheck::check;

namespace {

// Replies are held to what the line takes at once, so that none is left for the next run.
constexpr std::size_t kMostReply = 2048;

class Board {
public:
    Board()
    {
        std::filesystem::create_directories(fuzzcheck::temporaryRoot() + "/mnt/nandfs/usr");
        peer.open("/dev/ser5");
        peer.start([this](const unsigned char*, std::size_t) {
            std::string pending;
            {
                std::lock_guard<std::mutex> lock(mutex);
                pending.swap(reply);
            }
            if (!pending.empty())
                peer.send(pending);
        });
    }
    // The bytes sent after the loader's next request.
    void arm(std::string bytes)
    {
        std::lock_guard<std::mutex> lock(mutex);
        reply = std::move(bytes);
    }

private:
    platform::PtyPeer peer;
    std::mutex mutex;
    std::string reply;
};

void place(const char* unitPath, const std::string* contents)
{
    const std::string host = platform::hostPath(unitPath);
    std::remove(host.c_str());
    if (contents)
        std::ofstream(host, std::ios::binary) << *contents;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Board* board = new Board;
    if (size < 3)
        return 0;
    size_t at = 0;
    const size_t versionLength = data[at++];
    const bool hasVersion = versionLength != 0xFF;
    const std::string version(reinterpret_cast<const char*>(data + at),
                              hasVersion ? std::min(versionLength, size - at) : 0);
    at += version.size();
    if (size - at < 2)
        return 0;
    const size_t imageLength = data[at] | data[at + 1] << 8;
    at += 2;
    const bool hasImage = imageLength != 0xFFFF;
    const std::string image(reinterpret_cast<const char*>(data + at), hasImage ? std::min(imageLength, size - at) : 0);
    at += image.size();
    place(fabkindler::kVersionFile, hasVersion ? &version : nullptr);
    place(fabkindler::kImageFile, hasImage ? &image : nullptr);
    board->arm(std::string(reinterpret_cast<const char*>(data + at), std::min(size - at, kMostReply)));

    fabkindler::LoaderSettings settings;
    settings.timing.emptyReadWait = std::chrono::microseconds(0);
    settings.timing.byteReadLimit = 64;
    settings.contactAttempts = 2;
    settings.updateRequestLimit = 2;
    settings.statusPollLimit = 2;
    settings.restartAttempts = 1;
    settings.silentWaitLimit = 2;
    std::ostringstream out;
    std::ostringstream err;
    const int status = fabkindler::runLoader(settings, out, err);
    check(status == 0 || status == 1, "the run ended with another status");
    board->arm(std::string());

    std::ifstream written(platform::hostPath(fabkindler::kVersionFile), std::ios::binary);
    if (written) {
        const std::string text((std::istreambuf_iterator<char>(written)), std::istreambuf_iterator<char>());
        if (text != version) {
            const int number = std::atoi(text.c_str());
            check(number >= 0 && number <= 255 && text == std::to_string(number) + "\n",
                  "the version file written holds no version number");
        }
    }
    return 0;
}
