#include "tests/support/ModelProcess.h"

#include "platform/core/Paths.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace testsupport {

namespace fs = std::filesystem;

ModelProcess::ModelProcess(const std::string& seedFolder, const std::string& program)
    : program(program)
{
    if (!seedFolder.empty())
        fs::copy(seedFolder, tempRoot.dir(),
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks);
}

ModelProcess::~ModelProcess()
{
    if (pid > 0 && !ended) {
        ::kill(pid, SIGKILL);
        waitForExit(std::chrono::seconds(30));
    }
    if (reader.joinable())
        reader.join();
}

std::string ModelProcess::hostPath(const std::string& unitPath) const
{
    return platform::hostPath(unitPath);
}

void ModelProcess::remove(const std::string& unitPath) const
{
    std::error_code ec;
    fs::remove_all(hostPath(unitPath), ec);
}

void ModelProcess::holdButton(const std::string& button) const
{
    std::string held = read("/sim/held-buttons");
    write("/sim/held-buttons", held + button + "\n");
}

void ModelProcess::start(const std::vector<std::string>& args, bool ownNetwork)
{
    std::vector<std::string> prefix;
    if (ownNetwork)
        prefix = { VANTLE_NETNS_RUN };
    spawn(prefix, args);
}

void ModelProcess::startOnHost(const std::string& host, const std::vector<std::string>& args)
{
    spawn({ "ip", "netns", "exec", host }, args);
}

void ModelProcess::spawn(std::vector<std::string> argv, const std::vector<std::string>& args)
{
    if (!readOnlyPaths.empty()) {
        // Beside netns-run in tests/support.
        const std::string netnsRun = VANTLE_NETNS_RUN;
        argv.push_back(netnsRun.substr(0, netnsRun.rfind('/') + 1) + "readonly-run");
        for (const std::string& unitPath : readOnlyPaths) {
            const std::string folder = unitPath == "/" ? root() : root() + unitPath;
            std::error_code ec;
            fs::create_directories(folder, ec);
            argv.push_back(folder);
        }
        argv.push_back("--");
    }
    if (dropRealTimeRights) {
        argv.insert(argv.end(), { "prlimit", "--rtprio=0:0" });
        if (::geteuid() == 0)
            argv.insert(argv.end(), { "setpriv", "--bounding-set=-sys_nice", "--inh-caps=-sys_nice" });
    }
    argv.push_back(program);
    argv.push_back("-root");
    argv.push_back(root());
    argv.insert(argv.end(), args.begin(), args.end());

    int pipeFds[2];
    if (::pipe(pipeFds) != 0)
        throw std::runtime_error("cannot make a pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> raw;
    for (std::string& a : argv)
        raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_t child = -1;
    // The allocator's huge-page setting as `make run` gives it, unless the environment
    // names it already.
    std::vector<std::string> environment;
    bool tunables = false;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        if (entry.rfind("GLIBC_TUNABLES=", 0) == 0) {
            tunables = true;
            if (entry.find("glibc.malloc.hugetlb") == std::string::npos)
                entry += ":glibc.malloc.hugetlb=1";
        }
        environment.push_back(entry);
    }
    if (!tunables)
        environment.push_back("GLIBC_TUNABLES=glibc.malloc.hugetlb=1");
    std::vector<char*> rawEnvironment;
    for (std::string& e : environment)
        rawEnvironment.push_back(e.data());
    rawEnvironment.push_back(nullptr);
    int error = posix_spawnp(&child, raw[0], &actions, nullptr, raw.data(), rawEnvironment.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (error != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + argv[0]);
    }
    pid = child;
    reader = std::thread([this, fd = pipeFds[0]] { readOutput(fd); });
}

long ModelProcess::residentKb() const
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool ModelProcess::runOn(const cpu_set_t& processors) const
{
    std::error_code failed;
    std::filesystem::directory_iterator tasks("/proc/" + std::to_string(pid) + "/task", failed);
    if (failed)
        return false;
    for (const auto& task : tasks)
        ::sched_setaffinity(std::atoi(task.path().filename().c_str()), sizeof processors, &processors);
    return true;
}

void ModelProcess::readOutput(int fd)
{
    char buffer[4096];
    for (;;) {
        ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        std::lock_guard<std::mutex> lock(mutex);
        partial.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = partial.find('\n')) != std::string::npos) {
            collected.push_back(partial.substr(0, end));
            partial.erase(0, end + 1);
        }
        changed.notify_all();
    }
    ::close(fd);
    std::lock_guard<std::mutex> lock(mutex);
    if (!partial.empty())
        collected.push_back(partial);
    partial.clear();
    outputClosed = true;
    changed.notify_all();
}

std::size_t ModelProcess::waitForLine(std::unique_lock<std::mutex>& lock, const std::string& text, std::size_t from,
                                      std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::size_t checked = from;
    for (;;) {
        for (; checked < collected.size(); ++checked)
            if (collected[checked].find(text) != std::string::npos)
                return checked;
        if (outputClosed)
            return std::string::npos;
        if (changed.wait_until(lock, deadline) == std::cv_status::timeout && checked == collected.size() &&
            !outputClosed)
            return std::string::npos;
    }
}

bool ModelProcess::waitFor(const std::string& text, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    const std::size_t found = waitForLine(lock, text, cursor, timeout);
    if (found == std::string::npos)
        return false;
    cursor = found + 1;
    return true;
}

bool ModelProcess::waitToSee(const std::string& text, std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    return waitForLine(lock, text, 0, timeout) != std::string::npos;
}

bool ModelProcess::waitForAll(const std::vector<std::string>& texts, std::chrono::milliseconds timeout)
{
    for (const std::string& text : texts)
        if (!waitFor(text, timeout))
            return false;
    return true;
}

bool ModelProcess::saw(const std::string& text) const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : collected)
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string ModelProcess::sanitizerReport() const
{
    std::lock_guard<std::mutex> lock(mutex);
    for (const std::string& line : collected)
        for (const char* mark : { "ERROR: AddressSanitizer", "WARNING: ThreadSanitizer", "runtime error: " })
            if (line.find(mark) != std::string::npos)
                return line;
    return std::string();
}

std::string ModelProcess::output() const
{
    std::lock_guard<std::mutex> lock(mutex);
    std::string all;
    for (const std::string& line : collected)
        all += line + "\n";
    return all + partial;
}

std::vector<std::string> ModelProcess::lines() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return collected;
}

void ModelProcess::signal(int signalNumber) const
{
    if (pid > 0 && !ended)
        ::kill(pid, signalNumber);
}

bool ModelProcess::running() const
{
    return pid > 0 && !ended;
}

int ModelProcess::waitForExit(std::chrono::milliseconds timeout)
{
    if (pid <= 0)
        return -1;
    if (!ended) {
        // The program's end closes its output: wait for that, then reap it.
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (!changed.wait_for(lock, timeout, [this] { return outputClosed; }))
                return -1;
        }
        int wstatus = 0;
        while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
        }
        ended = true;
        status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
        if (reader.joinable())
            reader.join();
    }
    return status;
}

}
