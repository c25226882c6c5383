#pragma once
// A fresh platform root in a temporary folder for one test: every unit path
// ("/mnt/nandfs/...") maps below it, and it is removed with everything in it at the end.
#include <string>

namespace testsupport {

class TempRoot {
public:
    TempRoot();
    ~TempRoot();
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    // The host folder that stands for "/".
    const std::string& dir() const { return dir_; }
    // The host path of a unit path, creating its parent folders.
    std::string prepare(const std::string& unitPath) const;
    // Writes a whole file at a unit path.
    void write(const std::string& unitPath, const std::string& contents) const;
    // Reads a whole file at a unit path ("" when missing).
    std::string read(const std::string& unitPath) const;

private:
    std::string dir_;
    std::string previous_;
};

}
