// Two checks of names and secrets that come from outside. The first byte chooses:
//   even: a login's password against a stored password record (the rest: the password,
//         a NUL byte, the record). Records of more than a few iterations are not verified
//         here, to keep each input short; a record made from the password with the
//         record's salt must match that password and no other;
//   odd:  block names of the file store (the rest: two names split at a NUL byte) are
//         written, read, renamed, listed and deleted in a store folder beside a file
//         the names must never reach.
#include "framework/config/PasswordHash.h"
#include "framework/storage/Storage.h"
#include "fuzz/Check.h"
#include "fuzz/TempRoot.h"
#include "platform/core/Paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <list>
#include <memory>
#include <string>

using fuzzcheck::check;
using namespace Vorn;

namespace {

constexpr unsigned long kMostIterations = 64;

// The iteration field of a record, or 0 when it has none.
unsigned long iterationsOf(const std::string& record)
{
    const std::size_t first = record.find('$');
    if (first == std::string::npos)
        return 0;
    unsigned long n = 0;
    for (std::size_t i = first + 1; i < record.size() && record[i] != '$'; ++i) {
        if (record[i] < '0' || record[i] > '9' || n > 100000000)
            return 0;
        n = n * 10 + static_cast<unsigned long>(record[i] - '0');
    }
    return n;
}

void passwords(const std::string& password, const std::string& record)
{
    const bool wellFormed = PasswordHash::isWellFormed(record);
    if (iterationsOf(record) <= kMostIterations) {
        const bool matched = PasswordHash::verify(password, record);
        check(!matched || wellFormed, "a malformed record matched");
    }
    // The record's first bytes as a salt (records always have one) make a record that only
    // the password matches.
    const unsigned iterations = 1 + static_cast<unsigned>(record.size() % 8);
    const std::string made = PasswordHash::makeWithSalt(password, "s" + record.substr(0, 15), iterations);
    check(PasswordHash::isWellFormed(made), "a made record is malformed");
    check(PasswordHash::verify(password, made), "a made record does not match its password");
    check(!PasswordHash::verify(password + "x", made), "a made record matches another password");
}

const char* const kFolder = "/mnt/nandfs/usr/blocks";
const char* const kOutside = "/mnt/nandfs/usr/secret";

void blockNames(const std::string& name, const std::string& other)
{
    const std::string& dir = fuzzcheck::temporaryRoot();
    std::error_code ec;
    std::filesystem::remove_all(platform::hostPath("/mnt"), ec);
    std::filesystem::create_directories(platform::hostPath(kFolder));
    std::ofstream(platform::hostPath(kOutside)) << "keep";

    FileDataBlockProvider store(kFolder);
    const bool accepted = FileDataBlockProvider::isAcceptedName(name);
    const std::string path = store.getFilePath(name);
    check(accepted == !path.empty(), "a path for a refused name, or none for an accepted one");
    check(!accepted || path == std::string(kFolder) + "/" + name, "an accepted name's path is not in the folder");
    const bool written = store.setBlockFromString(name, "value");
    check(!written || accepted, "a refused name was written");
    std::string text;
    if (written)
        check(store.getBlockAsString(name, text) && text == "value", "a written block reads back otherwise");
    store.hasDataBlock(other);
    store.renameDataBlock(name, other);
    store.setBlockFromString(other, "second");
    std::list<std::string> names;
    store.listBlocks(names);
    store.deleteDataBlock(name);
    store.deleteDataBlock(other);
    std::unique_ptr<DataBlock> reading(store.requestDataBlockForReading(other));

    // Nothing but the folder and the file beside it exists, and the file is unchanged.
    std::ifstream in(platform::hostPath(kOutside));
    std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    check(kept == "keep", "a block name reached the file beside the store");
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        const std::string p = entry.path().string().substr(dir.size());
        check(p == "/mnt" || p == "/mnt/nandfs" || p == "/mnt/nandfs/usr" || p == kOutside
                  || p.compare(0, std::string(kFolder).size(), kFolder) == 0,
              "a block name reached outside the store folder");
    }
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    const std::size_t split = text.find('\0');
    const std::string first = text.substr(0, split);
    const std::string second = split == std::string::npos ? std::string() : text.substr(split + 1);
    if (data[0] % 2 == 0)
        passwords(first, second);
    else
        blockNames(first, second);
    return 0;
}
