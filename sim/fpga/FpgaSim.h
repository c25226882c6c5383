#pragma once
// A simulated FPGA register file on device 2 of "/dev/spi0".
//
// It takes 5-byte register writes (register, value most significant byte first) and
// 1-byte read commands (register | 0x80) answered with 4 bytes, keeps every written
// register and records each transaction (the newest kLogLimit, or none once told not to). The status registers read back what tests set:
// clock lock (64, optionally only after some polls), ADC ready bits, the preview-clock
// count (65), bus status (70), cables (73) and the version (96).
#include "platform/spi/Spi.h"
#include "sim/Record.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <vector>

namespace sim {

class FpgaSim : public platform::spi::Device {
public:
    struct Transaction {
        bool read = false;
        std::uint8_t reg = 0;
        std::uint32_t value = 0;
        std::vector<std::uint8_t> bytes;   // what went out on the bus (command or write frame)
    };

    // Connects itself to the bus; disconnects in the destructor.
    FpgaSim();
    ~FpgaSim() override;
    FpgaSim(const FpgaSim&) = delete;
    FpgaSim& operator=(const FpgaSim&) = delete;

    bool configure(const platform::spi::Config& config) override;
    int write(unsigned deviceWord, const std::uint8_t* data, std::size_t length) override;
    int commandRead(unsigned deviceWord, const std::uint8_t* command, std::size_t commandLength,
                    std::uint8_t* data, std::size_t length) override;

    // --- Set-up ---
    // The clock locks (register 64 reads non-zero) from the given poll on (0: at once),
    // or never.
    void setLocked(bool locked, int afterPolls = 0);
    // The ADC reports ready (register 64 bits 16 to 19) from the given read on, while
    // the clock is locked.
    void setAdcReady(bool ready, int afterReads = 0);
    void setPreviewCount(std::uint32_t count);
    // Which reference inputs carry a clock (both, by default). While the control register
    // (0) chooses the AES input (bits 15 and 16 set) or the house clock input (bit 16
    // alone) and that input carries none, the clock does not lock.
    void setReferenceSignals(bool aes, bool house);
    // This unit takes its clock from the bus (register 70 bits 16 and 17).
    void setBusSlave(bool slave);
    void setCables(bool output, bool input);
    void setVersion(std::uint32_t version);
    // Any read-only register.
    void setRegister(std::uint8_t reg, std::uint32_t value);

    // --- What happened ---
    std::vector<Transaction> transactions() const;
    // Only the writes, as (register, value) pairs.
    std::vector<std::pair<std::uint8_t, std::uint32_t>> writes() const;
    // The routing matrix pairs written: (destination, source), following the
    // destination counter as the FPGA does.
    std::vector<std::pair<std::uint8_t, std::uint8_t>> routes() const;
    std::uint32_t writtenRegister(std::uint8_t reg) const;
    platform::spi::Config config() const;
    void clear();
    // On by default; a long-running unit turns it off so that nothing grows.
    void setRecording(bool on);
    static constexpr std::size_t kLogLimit = 65536;

private:
    std::uint32_t readValue(std::uint8_t reg);
    void record(Transaction t);
    bool referenceHasClock() const;

    mutable std::mutex _mutex;
    Record<Transaction, kLogLimit> _log;
    std::map<std::uint8_t, std::uint32_t> _written;
    std::map<std::uint8_t, std::uint32_t> _readOnly;
    bool _locked = true;
    int _lockAfter = 0;
    int _statusReads = 0;
    bool _aesSignal = true;
    bool _houseSignal = true;
    bool _adcReady = true;
    int _adcAfter = 0;
    platform::spi::Config _config;
};

}
