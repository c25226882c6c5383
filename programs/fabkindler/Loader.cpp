#include "programs/fabkindler/Loader.h"

#include "programs/fabkindler/FrontPanel.h"
#include "platform/core/Paths.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace fabkindler {

namespace {

constexpr unsigned kFlashBase = 0x400000;
constexpr unsigned kFlashModeRegister = 0x400e0a00;
constexpr unsigned kFlashCommandRegister = 0x400e0a04;
constexpr unsigned kFlashStatusRegister = 0x400e0a08;
constexpr unsigned kResetControl = 0x400e1400;
constexpr unsigned kResetMode = 0x400e1408;

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    return std::string(buffer, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

void sendBytes(std::initializer_list<unsigned char> bytes)
{
    for (unsigned char b : bytes)
        Uart_write(&b);
}

class Loader {
public:
    Loader(const LoaderSettings& settings, std::ostream& out, std::ostream& err)
        : s_(settings), out_(out), err_(err)
    {
    }
    ~Loader()
    {
        CloseUart();
        // The streams may not outlive the run.
        setSerialErrorStream(nullptr);
        if (_myFrontPanel)
            _myFrontPanel->setOutput(std::cout);
    }

    int run();

private:
    std::uint8_t readFileVersion();
    bool readImage();
    bool programAndVerify();
    bool writeVersionFile(int version);

    void sendAlive() { sendBytes({_areYouAliveCmd, _areYouAliveInvCmd}); }
    void sendVersionQuery() { sendBytes({_getVersionCmd, _getVersionInvCmd}); }
    void sendUpdateRequest();

    // Sends a monitor command and waits for its prompt; `print` echoes it first.
    int command(const std::string& text, bool print = false);
    int waitPrompt(char c = '>');
    // Polls the flash status until it reads ready, within the poll bound.
    bool pollFlashStatus();
    // Counts monitor waits that got nothing at all, and those that did not get what
    // they waited for (`got` false).
    void noteAnswer(unsigned long before, bool got);
    bool lost() const { return silent_ >= s_.silentWaitLimit || missed_ >= s_.missedWaitLimit; }
    int monitorLost();

    const LoaderSettings& s_;
    std::ostream& out_;
    std::ostream& err_;
    FrontPanel* _myFrontPanel = nullptr;
    std::vector<unsigned char> image_;
    int silent_ = 0;
    int missed_ = 0;
};

std::uint8_t Loader::readFileVersion()
{
    std::ifstream in(platform::hostPath(kVersionFile), std::ios::binary);
    if (!in) {
        err_ << format("Didn't find %s\n", kVersionFile);
        return 255;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    long long value = std::strtoll(text.c_str(), nullptr, 10);
    return static_cast<std::uint8_t>(static_cast<unsigned long long>(value));
}

bool Loader::readImage()
{
    std::ifstream in(platform::hostPath(kImageFile), std::ios::binary);
    if (!in) {
        err_ << "!!!fabkindler: Couldn't open Digital Board Update file!!!\n";
        return false;
    }
    image_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image_.size() > kMaxPages * _pageSize) {
        err_ << format("!!!fabkindler: Digital Board Update file is too large (%zu bytes, at most %u)!!!\n",
                       image_.size(), kMaxPages * _pageSize);
        image_.clear();
        return false;
    }
    return true;
}

void Loader::sendUpdateRequest()
{
    const unsigned char frame[] = {_firmwareUpdateCmd, _firmwareUpdateInvCmd, _firmwareUpdatebyte1,
                                   _firmwareUpdatebyte2, _firmwareUpdatebyte3, _firmwareUpdatebyte4,
                                   _firmwareUpdatebyte5, _firmwareUpdatebyte6, _firmwareUpdatebyte7};
    unsigned sum = 0;
    for (unsigned char b : frame) {
        sum += b;
        Uart_write(&b);
    }
    sendBytes({static_cast<unsigned char>(sum >> 8), static_cast<unsigned char>(sum)});
}

void Loader::noteAnswer(unsigned long before, bool got)
{
    if (bytesReceived() == before)
        ++silent_;
    else
        silent_ = 0;
    if (!got)
        ++missed_;
}

int Loader::waitPrompt(char c)
{
    unsigned long before = bytesReceived();
    int r = waitForPrompt(c);
    noteAnswer(before, r == 1);
    return r;
}

int Loader::command(const std::string& text, bool print)
{
    if (print)
        err_ << text << "\n";
    unsigned long before = bytesReceived();
    Uart_write(text.c_str());
    int r = waitForPrompt('>');
    noteAnswer(before, r == 1);
    return r;
}

bool Loader::pollFlashStatus()
{
    const std::string poll = format("w%x,#", kFlashStatusRegister);
    for (int polls = 0; polls < s_.statusPollLimit && !lost(); ++polls) {
        unsigned long before = bytesReceived();
        Uart_write(poll.c_str());
        int ready = waitForFRDY();
        // A busy status is an answer too; only silence counts here.
        noteAnswer(before, true);
        if (ready == 1)
            return true;
    }
    if (!lost())
        err_ << "Digital Board flash did not report ready\n";
    return false;
}

int Loader::monitorLost()
{
    err_ << "Digital Board not responding\n";
    return 1;
}

// Steps 12 to 17: returns whether the image was verified; sets silent_ past its limit
// when the monitor went away.
bool Loader::programAndVerify()
{
    command(format("W%x,%x#", kFlashModeRegister, 0x600u), true);

    const size_t size = image_.size();
    const unsigned pages = size == 0 ? 1 : static_cast<unsigned>((size + _pageSize - 1) / _pageSize);
    // Whole pages: the part of the last page past the image is erased flash (0xFF).
    std::vector<unsigned char> padded(image_);
    padded.resize(size_t(pages) * _pageSize, 0xFF);

    for (unsigned page = 0; page < pages; ++page) {
        for (unsigned k = 0; k < _pageSize; k += 4) {
            const unsigned char* b = &padded[size_t(page) * _pageSize + k];
            command(format("W%x,%02x%02x%02x%02x#", kFlashBase + page * _pageSize + k, b[3], b[2], b[1], b[0]));
            if (lost())
                return false;
        }
        command(format("W%x,%x#", kFlashCommandRegister, 0x5A000003u + page * 0x100u));
        pollFlashStatus();
        waitPrompt();
        if (lost())
            return false;
        err_ << format("%d\n", static_cast<int>(page));
    }

    err_ << "Program done\n";
    err_ << "Validating Digital Board Programming.\n";
    {
        unsigned long before = bytesReceived();
        Uart_write("N#");
        noteAnswer(before, waitForPrompt('\r') == 1);
    }

    bool passed = true;
    for (size_t offset = 0; offset < size; offset += 4) {
        unsigned long before = bytesReceived();
        Uart_write(format("w%x,#", kFlashBase + static_cast<unsigned>(offset)).c_str());
        unsigned int word = waitForLong();
        noteAnswer(before, bytesReceived() - before == 4);
        if (lost())
            return false;
        unsigned int expected = unsigned(padded[offset]) | unsigned(padded[offset + 1]) << 8
            | unsigned(padded[offset + 2]) << 16 | unsigned(padded[offset + 3]) << 24;
        if (word != expected)
            passed = false;
    }
    err_ << (passed ? "Validating Digital Board Programming - Passed.\n"
                    : "Validating Digital Board Programming - Failed\n");

    command("T#");
    if (lost())
        return false;

    if (!passed) {
        err_ << "!!!DigBoard: Failure loading Digital Board Program\n";
        return false;
    }
    command(format("W%x,%x#", kResetMode, 0xa5000301u), true);
    command(format("W%x,%x#", kFlashCommandRegister, 0x5a00010bu), true);
    pollFlashStatus();
    waitPrompt();
    if (lost())
        return false;
    // The microcontroller resets here; a missing prompt is expected.
    const std::string reset = format("W%x,%x#", kResetControl, 0xa500000du);
    err_ << reset << "\n";
    Uart_write(reset.c_str());
    waitForPrompt('>');
    err_ << "Digital Board Program Done\n";
    return true;
}

bool Loader::writeVersionFile(int version)
{
    const std::string path = platform::hostPath(kVersionFile);
    const std::string temporary = path + ".tmp";
    const std::string text = format("%d\n", version);
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ok = ::fsync(fd) == 0 && ok;
        ok = ::close(fd) == 0 && ok;
    }
    if (ok)
        ok = ::rename(temporary.c_str(), path.c_str()) == 0;
    if (!ok) {
        err_ << format("Couldn't write %s: %s\n", kVersionFile, std::strerror(errno));
        ::unlink(temporary.c_str());
    }
    return ok;
}

int Loader::run()
{
    out_ << "Digital Board Updater Version 1\n" << std::flush;
    _myFrontPanel = FrontPanel::getFrontPanelInstance();
    _myFrontPanel->setOutput(out_);
    _myFrontPanel->state = 0;
    setSerialTiming(s_.timing);
    setSerialErrorStream(&err_);

    const std::uint8_t version = readFileVersion();

    std::memset(readData, 0, sizeof readData);
    InitUart();

    // Is the board's application there?
    _myFrontPanel->alive = 0;
    bool answered = false;
    for (int i = 0; i < s_.contactAttempts && !answered; ++i) {
        sendAlive();
        answered = waitForIt() == 1;
    }
    if (!answered)
        err_ << "Digital Board Dead\n";

    if (_myFrontPanel->alive == 0) {
        err_ << "Digital Board Update Required\n";
    } else {
        const unsigned before = _myFrontPanel->version_replies;
        sendVersionQuery();
        waitForIt();
        // Shown whatever came back; only a valid reply can find the board up to date.
        err_ << format("Current Digital Board Version %d\n", _myFrontPanel->board_version);
        if (_myFrontPanel->version_replies != before && _myFrontPanel->board_version == version)
            return 0;
        err_ << format("Digital Board File Version %d\n", version);
        err_ << "!!!!!!!!!!!Need to erase the fDigital Board micro\n";
        for (int i = 0; i < s_.updateRequestLimit && _myFrontPanel->alive == 1; ++i) {
            sendUpdateRequest();
            waitForIt();
        }
        err_ << (_myFrontPanel->alive == 1 ? "Digital Board did not acknowledge the update request\n"
                                           : "Ready to Program\n");
    }

    // Wake the boot monitor.
    bool monitor = false;
    for (int i = 0; i < s_.contactAttempts && !monitor; ++i) {
        Uart_write(&_charCmd);
        monitor = waitForPrompt('>') == 1;
    }
    if (!monitor) {
        err_ << "Digital Board not responding\n";
        return 1;
    }
    command("T#");
    err_ << "!!!!!!!!!!!Need to Update the Digital Board Firmware\n";

    bool failed = true;
    if (readImage()) {
        failed = !programAndVerify();
        if (lost())
            return monitorLost();
        image_.clear();
    }

    // Wait for the restarted board's application.
    _myFrontPanel->alive = 0;
    for (int i = 0; i < s_.restartAttempts && _myFrontPanel->alive != 1; ++i) {
        sendAlive();
        waitForIt();
    }
    if (_myFrontPanel->alive != 1) {
        err_ << "Digital Board did not restart\n";
        return 1;
    }

    const unsigned before = _myFrontPanel->version_replies;
    sendVersionQuery();
    waitForIt();
    if (_myFrontPanel->version_replies == before) {
        err_ << "Digital Board Version not received\n";
        return 1;
    }
    if (!writeVersionFile(_myFrontPanel->board_version))
        return 1;
    return failed ? 1 : 0;
}

}

int runLoader(const LoaderSettings& settings, std::ostream& out, std::ostream& err)
{
    Loader loader(settings, out, err);
    int status = loader.run();
    err.flush();
    out.flush();
    return status;
}

}
