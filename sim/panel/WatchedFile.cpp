#include "sim/panel/WatchedFile.h"

#include "platform/core/Paths.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sim {

WatchedFile::WatchedFile(std::string path, Callback callback)
    : unitPath(std::move(path))
    , callback(std::move(callback))
{
}

WatchedFile::~WatchedFile()
{
    stop();
}

void WatchedFile::apply() const
{
    std::ifstream in(hostPath.empty() ? platform::hostPath(unitPath) : hostPath);
    std::vector<std::string> words;
    std::string word;
    while (in >> word)
        words.push_back(word);
    callback(words);
}

void WatchedFile::start()
{
    stop();
    hostPath = platform::hostPath(unitPath);
    const std::filesystem::path folder = std::filesystem::path(hostPath).parent_path();
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    apply();
    watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0)
        return;
    if (inotify_add_watch(watch, folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO | IN_DELETE | IN_CREATE) < 0 ||
        pipe(wake) != 0) {
        close(watch);
        watch = -1;
        return;
    }
    follower = std::thread([this] { follow(); });
}

void WatchedFile::stop()
{
    if (follower.joinable()) {
        const char byte = 0;
        (void)!write(wake[1], &byte, 1);
        follower.join();
    }
    for (int* fd : {&watch, &wake[0], &wake[1]}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void WatchedFile::follow()
{
    char events[4096];
    while (true) {
        pollfd fds[2] = {{watch, POLLIN, 0}, {wake[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        // Any change in the folder: read the file again (reads of whole events only).
        while (read(watch, events, sizeof events) > 0) {
        }
        apply();
    }
}

}
