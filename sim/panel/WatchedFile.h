#pragma once
// A file under the platform root whose words a simulator follows: the callback gets the
// file's words (none for a missing file) at start() and again after every change, on
// the watcher's thread, until stop().
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace sim {

class WatchedFile {
public:
    using Callback = std::function<void(std::vector<std::string> const& words)>;

    // `unitPath` is mapped below the platform root when watching starts.
    WatchedFile(std::string unitPath, Callback callback);
    ~WatchedFile();
    WatchedFile(const WatchedFile&) = delete;
    WatchedFile& operator=(const WatchedFile&) = delete;

    // Calls back with the words now, then after every change until stop().
    void start();
    void stop();
    // Calls back once with the words now.
    void apply() const;

private:
    void follow();

    std::string unitPath;
    std::string hostPath;
    Callback callback;
    int watch = -1;
    int wake[2] = {-1, -1};
    std::thread follower;
};

}
