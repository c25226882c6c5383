#include "sim/fpga/FpgaSim.h"

#include <cerrno>

namespace sim {

namespace {
constexpr unsigned kDevice = 2;
}

FpgaSim::FpgaSim()
{
    _readOnly[70] = 0;
    _readOnly[73] = 0;
    _readOnly[96] = 0x01020304;
    _readOnly[65] = 16666;
    platform::spi::connect(platform::spi::kBus0, kDevice, this);
}

FpgaSim::~FpgaSim()
{
    platform::spi::disconnect(platform::spi::kBus0, kDevice);
}

bool FpgaSim::configure(const platform::spi::Config& config)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _config = config;
    return true;
}

int FpgaSim::write(unsigned, const std::uint8_t* data, std::size_t length)
{
    std::lock_guard<std::mutex> lock(_mutex);
    Transaction t;
    t.bytes.assign(data, data + length);
    if (length == 5) {
        t.reg = data[0];
        t.value = std::uint32_t(data[1]) << 24 | std::uint32_t(data[2]) << 16 | std::uint32_t(data[3]) << 8 | data[4];
        _written[t.reg] = t.value;
    }
    record(std::move(t));
    return static_cast<int>(length);
}

void FpgaSim::record(Transaction t)
{
    _log.add(std::move(t));
}

std::uint32_t FpgaSim::readValue(std::uint8_t reg)
{
    if (reg == 64) {
        ++_statusReads;
        // Nothing reads ready while the clock is not locked.
        if (!_locked || _statusReads <= _lockAfter || !referenceHasClock())
            return 0;
        std::uint32_t value = 0x1;
        if (_adcReady && _statusReads > _adcAfter)
            value |= 0xF0000;
        return value;
    }
    auto it = _readOnly.find(reg);
    if (it != _readOnly.end())
        return it->second;
    auto w = _written.find(reg);
    return w == _written.end() ? 0 : w->second;
}

int FpgaSim::commandRead(unsigned, const std::uint8_t* command, std::size_t commandLength, std::uint8_t* data,
                         std::size_t length)
{
    std::lock_guard<std::mutex> lock(_mutex);
    if (commandLength != 1 || !(command[0] & 0x80)) {
        errno = EIO;
        return -1;
    }
    Transaction t;
    t.read = true;
    t.reg = command[0] & 0x7F;
    t.bytes.assign(command, command + commandLength);
    t.value = readValue(t.reg);
    const std::uint32_t value = t.value;
    record(std::move(t));
    for (std::size_t i = 0; i < length; ++i)
        data[i] = i < 4 ? static_cast<std::uint8_t>(value >> (8 * (3 - i))) : 0;
    return static_cast<int>(length);
}

bool FpgaSim::referenceHasClock() const
{
    auto control = _written.find(0);
    const std::uint32_t reference = control == _written.end() ? 0 : control->second & 0x18000;
    if (reference == 0x18000)
        return _aesSignal;
    if (reference == 0x10000)
        return _houseSignal;
    return true;
}

void FpgaSim::setReferenceSignals(bool aes, bool house)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _aesSignal = aes;
    _houseSignal = house;
}

void FpgaSim::setLocked(bool locked, int afterPolls)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _locked = locked;
    _lockAfter = _statusReads + afterPolls;
}

void FpgaSim::setAdcReady(bool ready, int afterReads)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _adcReady = ready;
    _adcAfter = _statusReads + afterReads;
}

void FpgaSim::setPreviewCount(std::uint32_t count)
{
    setRegister(65, count);
}

void FpgaSim::setBusSlave(bool slave)
{
    setRegister(70, slave ? 0x10000 : 0);
}

void FpgaSim::setCables(bool output, bool input)
{
    setRegister(73, (output ? 1u : 0u) | (input ? 2u : 0u));
}

void FpgaSim::setVersion(std::uint32_t version)
{
    setRegister(96, version);
}

void FpgaSim::setRegister(std::uint8_t reg, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _readOnly[reg] = value;
}

std::vector<FpgaSim::Transaction> FpgaSim::transactions() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _log.items();
}

std::vector<std::pair<std::uint8_t, std::uint32_t>> FpgaSim::writes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::pair<std::uint8_t, std::uint32_t>> out;
    for (const Transaction& t : _log)
        if (!t.read)
            out.emplace_back(t.reg, t.value);
    return out;
}

std::vector<std::pair<std::uint8_t, std::uint8_t>> FpgaSim::routes() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    std::vector<std::pair<std::uint8_t, std::uint8_t>> out;
    unsigned destination = 0;
    for (const Transaction& t : _log) {
        if (t.read)
            continue;
        if (t.reg == 62) {
            destination = t.value & 0xFF;
        } else if (t.reg == 63) {
            out.emplace_back(static_cast<std::uint8_t>(destination), static_cast<std::uint8_t>(t.value));
            destination = (destination + 1) & 0xFF;
        }
    }
    return out;
}

std::uint32_t FpgaSim::writtenRegister(std::uint8_t reg) const
{
    std::lock_guard<std::mutex> lock(_mutex);
    auto it = _written.find(reg);
    return it == _written.end() ? 0 : it->second;
}

platform::spi::Config FpgaSim::config() const
{
    std::lock_guard<std::mutex> lock(_mutex);
    return _config;
}

void FpgaSim::clear()
{
    std::lock_guard<std::mutex> lock(_mutex);
    _log.clear();
}

void FpgaSim::setRecording(bool on)
{
    std::lock_guard<std::mutex> lock(_mutex);
    _log.setOn(on);
}

}
