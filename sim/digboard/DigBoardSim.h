#pragma once
// A simulated digital audio board on the far side of a serial device.
//
// The board's microcontroller runs either its application, which answers the board
// frames (alive query, version query, mute and unmute, the one-value commands for sample
// rate, AES master clock, converter clock, input sensitivities and sample-rate converter,
// each answered with the command + 0x40, and the firmware-update command), or its boot monitor,
// which takes '#'-ended text commands: terminal ('T') and non-interactive ('N') mode,
// word writes and reads ('W', 'w') of the flash write buffer, the flash controller
// (mode, command and status registers) and the reset controller. The flash is kept in
// memory. A reset through the reset controller starts the application when the
// boot-from-flash bit is set, the monitor otherwise.
//
// The monitor answers the flash status register in terminal mode as the status text,
// then, a moment later, the prompt, as a real line delivers them.
#include "platform/serial/PtyPeer.h"
#include "sim/Record.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sim {

class DigBoardSim {
public:
    enum class Mode { Application, Monitor };

    // The firmware-update guard sequence the application expects.
    static const unsigned char kUpdateGuard[7];
    static constexpr std::uint32_t kFlashBase = 0x400000;
    static constexpr std::size_t kPageSize = 256;
    static constexpr std::size_t kFlashSize = 1024 * kPageSize;

    DigBoardSim();
    ~DigBoardSim();
    DigBoardSim(const DigBoardSim&) = delete;
    DigBoardSim& operator=(const DigBoardSim&) = delete;

    // Publishes the board under a unit device name (below the platform root) and
    // starts answering.
    void start(const std::string& unitDevice = "/dev/ser5");
    void stop();

    // --- Set-up and faults (any time) ---
    void setMode(Mode mode);
    void setAppVersion(std::uint8_t version);
    // The version the application reports after a reset that boots from flash.
    void setVersionAfterReset(std::uint8_t version);
    // Answers nothing at all.
    void setSilent(bool silent);
    // Goes silent after this many more monitor commands.
    void setSilentAfterMonitorCommands(int count);
    // The application answers the alive and version queries but ignores updates.
    void setIgnoreUpdateRequest(bool ignore);
    // The application answers the alive query with one stray byte instead.
    void setStrayAliveReply(bool stray);
    // Version replies carry a wrong checksum.
    void setBadVersionChecksum(bool bad);
    // The flash status reads busy for this many polls after each flash command.
    void setBusyPolls(int polls);
    // The flash status never reads ready.
    void setFlashNeverReady(bool never);
    // Writing the page that holds this flash offset stores the byte's bits inverted.
    void setFaultyByte(std::optional<std::size_t> offset);
    // Fills the whole flash with `value`.
    void fillFlash(unsigned char value);

    // The application answers mute, unmute and the value commands (default), or not.
    void setAnswerCommands(bool answer);
    // Sends bytes of the test's own to the unit.
    void sendRaw(const std::vector<unsigned char>& bytes);

    // --- What happened ---
    // The well-formed application frames received (alive, version, mute, unmute and the
    // value commands), bytes as they came (the newest kRecordLimit).
    std::vector<std::vector<unsigned char>> applicationFrames() const;
    // Waits until `count` application frames have come; false after `timeoutMs`.
    bool waitForApplicationFrames(std::size_t count, int timeoutMs) const;
    Mode mode() const;
    std::vector<unsigned char> flash() const;
    bool bootsFromFlash() const;
    int pageWrites() const;
    int aliveQueries() const;
    int versionQueries() const;
    int updateRequests() const;
    int statusPolls() const;
    int resets() const;
    // The monitor commands received, without their '#' (the newest kRecordLimit).
    std::vector<std::string> monitorCommands() const;
    // On by default; a long-running unit turns it off so that nothing grows. Counting
    // and waiting go on either way.
    void setRecording(bool on);
    static constexpr std::size_t kRecordLimit = 16384;

private:
    void receive(const unsigned char* data, std::size_t length);
    void applicationByte(unsigned char b, std::vector<unsigned char>& reply);
    static bool valueCommand(unsigned char command);
    // Caller holds the mutex.
    void recordApplicationFrame();
    void applicationReply(unsigned char command, std::vector<unsigned char>& reply);
    // Runs one monitor command; the reply goes out in `reply`, and a text sent only
    // after a pause in `later`.
    void monitorCommand(const std::string& text, std::string& reply, std::string& later);
    void writeRegister(std::uint32_t address, std::uint32_t value);
    std::uint32_t readWord(std::uint32_t address);
    void reset();

    platform::PtyPeer peer_;
    mutable std::mutex mutex_;

    Mode mode_ = Mode::Application;
    bool terminal_ = true;
    bool silent_ = false;
    int silentAfter_ = -1;
    bool ignoreUpdate_ = false;
    bool badVersionChecksum_ = false;
    bool strayAlive_ = false;
    bool answerCommands_ = true;
    Record<std::vector<unsigned char>, kRecordLimit> appFrames_;
    std::size_t appFramesTaken_ = 0;
    bool neverReady_ = false;
    int busyPolls_ = 0;
    int busyLeft_ = 0;
    std::optional<std::size_t> faultyByte_;
    std::uint8_t appVersion_ = 0;
    std::uint8_t versionAfterReset_ = 0;

    std::vector<unsigned char> frame_;   // application request being received
    std::string line_;                   // monitor command being received
    std::vector<unsigned char> flash_;
    unsigned char latch_[kPageSize];     // flash write buffer; keeps what was last put there
    std::uint32_t gpnvm_ = 0;

    int pageWrites_ = 0;
    int aliveQueries_ = 0;
    int versionQueries_ = 0;
    int updateRequests_ = 0;
    int statusPolls_ = 0;
    int resets_ = 0;
    Record<std::string, kRecordLimit> commands_;
};

}
