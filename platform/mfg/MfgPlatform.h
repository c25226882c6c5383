#pragma once
// What the manufacturing test uses of the unit beyond its drivers: the free memory for the
// controller's RAM test, the DSP memory check program "DSP_MEM_TEST", and the test
// address of the Ethernet adapter. On the PC the RAM test covers a bounded piece of
// memory, the DSP check is answered by the simulated DSPs, and the PC's own network is
// never changed. Simulated faults make each check fail on demand.
#include <cstdint>
#include <functional>
#include <string>

namespace platform {
namespace mfg {

// The most memory the RAM test takes on the PC.
constexpr std::uint64_t kRamTestCap = 16u << 20;

// The memory free for the RAM test, in bytes; false when it cannot be read.
bool freeMemory(std::uint64_t& bytes);

// Runs the DSP memory check for one DSP (0 to 3): the wait status of the program (its
// exit status in bits 8 to 15; status 1 means the memory is good), or -1 when it could
// not be run.
int runDspMemoryTest(int dsp);

// Gives the adapter its fixed test address. On the PC: prints what the unit would do.
void setTestAddress(const std::string& adapter, const std::string& address);

// --- Simulation ---
// The program's stand-in: the exit status for a DSP (empty: the program cannot be run).
void setDspMemoryTester(std::function<int(int dsp)> tester);
// A RAM cell that reads back wrong at this offset of the tested memory (-1: none).
void setRamFault(long long offset);
long long ramFault();
// The free memory cannot be read.
void setFreeMemoryUnreadable(bool unreadable);

}
}
