#include "tests/support/TempRoot.h"

#include "platform/core/Paths.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {

TempRoot::TempRoot()
    : previous_(platform::root())
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vantle-root-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary root");
    dir_ = pattern;
    platform::setRoot(dir_);
}

TempRoot::~TempRoot()
{
    platform::setRoot(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

std::string TempRoot::prepare(const std::string& unitPath) const
{
    std::string host = platform::hostPath(unitPath);
    std::filesystem::create_directories(std::filesystem::path(host).parent_path());
    return host;
}

void TempRoot::write(const std::string& unitPath, const std::string& contents) const
{
    std::ofstream out(prepare(unitPath), std::ios::binary);
    out << contents;
}

std::string TempRoot::read(const std::string& unitPath) const
{
    std::ifstream in(platform::hostPath(unitPath), std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}
