#include "tests/framework/xml/FlashImage.h"

#include "platform/core/Paths.h"

#include <filesystem>

namespace xmltest {

void copyFlashImage()
{
    const std::filesystem::path target(platform::hostPath("/mnt/nandfs/usr/xml"));
    std::filesystem::create_directories(target);
    std::filesystem::copy(XML_FLASH_DIR, target,
        std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

std::vector<std::string> designFiles()
{
    std::vector<std::string> files { "/mnt/nandfs/usr/xml/Config/vantle_main.xml" };
    for (int n = 1; n <= 6; ++n)
        files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config" + std::to_string(n) + ".xml");
    files.push_back("/mnt/nandfs/usr/xml/Config/vantle_config0.xml");
    return files;
}

}
