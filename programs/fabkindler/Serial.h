#pragma once
// fabkindler's access to the digital board's serial port "/dev/ser5".
//
// Plain functions over one process-wide port: open and close, non-blocking reads,
// byte and text writes, the polling waits the loader strings together and an
// XMODEM-CRC block sender. A wait ends when what it looks for arrives or after a
// number of reads that found nothing. On the PC every such empty read also waits up
// to SerialTiming::emptyReadWait for input, so a wait lasts at least its count times
// that time: a peer that is a few milliseconds late is not taken for a silent one,
// and input that does arrive is taken at once.
#include <chrono>
#include <ostream>

namespace fabkindler {

constexpr const char* kSerialDevice = "/dev/ser5";
// Empty reads before waitForPrompt and waitForFRDY give up.
constexpr unsigned long kPromptReads = 255;
// Empty reads before waitForIt gives up.
constexpr unsigned long kFrameReads = 4095;
// Bytes waitForPrompt and waitForFRDY take in without what they wait for before they give
// up as after their empty reads: a line that never stops delivering cannot hold a wait.
// The longest answer of the boot monitor is a few dozen bytes.
constexpr unsigned long kWaitBytes = 4096;

struct SerialTiming {
    // The longest time one empty read waits for input.
    std::chrono::microseconds emptyReadWait {250};
    // Empty reads allowed for each single byte of getOneUnsignedChar, getOneChar and
    // waitForLong (about a frame wait's worth of time).
    unsigned long byteReadLimit = kFrameReads;
};

void setSerialTiming(const SerialTiming& timing);
const SerialTiming& serialTiming();
// Where InitUart reports a port it cannot open (standard error unless set).
void setSerialErrorStream(std::ostream* err);
// Bytes received by Uart_read since the program started.
unsigned long bytesReceived();

// The descriptor of the open port, -1 when closed.
extern int uart_fd;
// Every read of the module and of the loader lands here.
extern unsigned char readData[80];
// Drains the port on opening and assembles XMODEM packets.
extern unsigned char _writeBuffer[200];

void InitUart();
void CloseUart();
int Uart_read(unsigned char* buf, int size);
void Uart_write(const unsigned char* byte);
void Uart_write(const char* text);
void Uart_Xmodem(const unsigned char* block, unsigned char blockNumber);
unsigned int Uart_xmodem_calculate_crc(unsigned int crc, unsigned char byte);
int getOneUnsignedChar();
int getOneChar();
// 1 when a read holds `c`, 0 after kPromptReads empty reads or kWaitBytes other bytes.
int waitForPrompt(char c);
// Feeds every byte read to the reply parser; 1 after a read in which a frame ended
// (or an idle byte came), 0 after kFrameReads empty reads.
int waitForIt();
// Polls the flash status text: 0 at once for a read holding the prompt '>', 1 for a
// read holding '1' without the prompt, 0 after kPromptReads empty reads or kWaitBytes
// other bytes.
int waitForFRDY();
// Four bytes, least significant first; a byte that does not come counts as 0.
unsigned int waitForLong();

}
