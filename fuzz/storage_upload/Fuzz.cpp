// Uploads arbitrary bytes as the whole database of a block store. Whatever the
// bytes, the store must stay usable; an upload that is refused must leave the
// stored blocks as they were.
#include "framework/storage/VornStorage.h"
#include "fuzz/Check.h"
#include "platform/core/Paths.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <list>
#include <memory>
#include <string>

using fuzzcheck::check;

namespace {

const char* const STORE = "/fuzz/store.db";

void prepareRoot()
{
    static bool done = false;
    if (done)
        return;
    std::string pattern = (std::filesystem::temp_directory_path() / "vantle-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    platform::setRoot(pattern);
    std::filesystem::create_directories(pattern + "/fuzz");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(platform::root(), ec);
    });
    done = true;
}

}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    prepareRoot();
    const std::string host = platform::hostPath(STORE);
    for (const char* suffix : {"", "-journal"})
        std::remove((host + suffix).c_str());

    VornStorage::SQLiteDataBlockProvider store(STORE);
    check(store.setBlockFromString("keep", "value"), "the first write failed");
    bool accepted;
    {
        std::unique_ptr<Vorn::DataBlock> upload(store.requestDataBlockForWriting(""));
        check(upload != nullptr, "the upload was refused at once");
        upload->writeData(data, static_cast<unsigned int>(size));
        upload->flush();
        accepted = !upload->hasFailed();
    }
    std::string text;
    if (!accepted) {
        check(store.getBlockAsString("keep", text) && text == "value", "a refused upload changed the store");
    }
    // Accepted or not, the store takes writes, lists and downloads.
    check(store.setBlockFromString("after", "x"), "the store takes no write after the upload");
    check(store.getBlockAsString("after", text) && text == "x", "a write after the upload was lost");
    std::list<std::string> names;
    store.listBlocks(names);
    check(!names.empty(), "the listing lost the block just written");
    std::unique_ptr<Vorn::DataBlock> download(store.requestDataBlockForReading(""));
    check(download != nullptr && download->getSize() > 0, "the store cannot be downloaded");
    return 0;
}
