#pragma once
// The unit's serial devices ("/dev/ser3", "/dev/ser5") on this host.
//
// The code names a serial port as the unit does. On the unit the name is opened as it
// stands; on a PC the name is placed below the platform root like every other path, and
// a simulator publishes a pseudo-terminal there (ROOT/dev/ser5 -> /dev/pts/N, see
// PtyPeer). Ports are always used in raw mode: no byte is translated, dropped or held
// back for a line end, and no byte raises a signal or flow control.
#include <chrono>
#include <string>

namespace platform {

// The host path of a unit serial device.
std::string serialDevicePath(const std::string& unitDevice);

// Opens a unit serial device with the open(2) `flags` (O_NOCTTY is always added) and,
// when it is a terminal, puts it in raw mode. Returns the descriptor, or -1 with errno
// set when the device cannot be opened or set up. A device published as a link to a
// pseudo-terminal is opened only while the link is the terminal's own: a link that
// points nowhere, outside /dev/pts, or to a terminal made after the link (its number
// reused since the process that made the link ended) fails with ENXIO.
int openSerialDevice(const std::string& unitDevice, int flags);

// Puts the terminal `fd` in raw mode: no input or output processing, no canonical
// lines, no echo, no signal or flow-control characters; a blocking read returns as soon
// as one byte is there. The line speed and the character framing are left as they are.
bool makeRaw(int fd);

// Waits until `fd` has bytes to read or `timeout` has passed, whichever comes first.
// A line whose other end hung up reports readable at once (a read then finds nothing),
// so a loop that calls this between reads must count its empty reads to end. When `fd`
// cannot signal input at all (-1, not open, in error without input) the whole timeout is
// spent.
void waitReadable(int fd, std::chrono::microseconds timeout);

}
