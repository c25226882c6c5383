#include "programs/fabkindler/Serial.h"

#include "programs/fabkindler/FrontPanel.h"
#include "platform/serial/SerialDevice.h"

#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <unistd.h>

namespace fabkindler {

int uart_fd = -1;
unsigned char readData[80];
unsigned char _writeBuffer[200];

namespace {
SerialTiming timing;
std::ostream* errorStream = nullptr;
unsigned long received = 0;

// Spent after an empty read: returns as soon as input is waiting.
void pace()
{
    platform::waitReadable(uart_fd, timing.emptyReadWait);
}

// One byte with up to byteReadLimit empty reads; -1 when none came.
int readOneByte()
{
    unsigned char c = 0;
    for (unsigned long empty = 0;;) {
        if (Uart_read(&c, 1) > 0)
            return c;
        if (++empty >= timing.byteReadLimit)
            return -1;
        pace();
    }
}
}

void setSerialTiming(const SerialTiming& t)
{
    timing = t;
}

const SerialTiming& serialTiming()
{
    return timing;
}

void setSerialErrorStream(std::ostream* err)
{
    errorStream = err;
}

unsigned long bytesReceived()
{
    return received;
}

void InitUart()
{
    uart_fd = platform::openSerialDevice(kSerialDevice, O_RDWR | O_NONBLOCK | O_NOCTTY);
    if (uart_fd < 0) {
        uart_fd = -1;
        (errorStream ? *errorStream : std::cerr)
            << "Error with open().  Make sure " << platform::serialDevicePath(kSerialDevice) << " exists.\n";
        return;
    }
    while (::read(uart_fd, _writeBuffer, sizeof _writeBuffer) > 0) {
    }
}

void CloseUart()
{
    if (uart_fd >= 0)
        ::close(uart_fd);
    uart_fd = -1;
}

int Uart_read(unsigned char* buf, int size)
{
    if (size <= 0)
        return 0;
    ssize_t n = ::read(uart_fd, buf, static_cast<size_t>(size));
    if (n > 0)
        received += static_cast<unsigned long>(n);
    return static_cast<int>(n);
}

void Uart_write(const unsigned char* byte)
{
    if (uart_fd != -1)
        [[maybe_unused]] ssize_t n = ::write(uart_fd, byte, 1);
}

void Uart_write(const char* text)
{
    [[maybe_unused]] ssize_t n = ::write(uart_fd, text, std::strlen(text));
}

unsigned int Uart_xmodem_calculate_crc(unsigned int crc, unsigned char byte)
{
    crc = ((crc >> 8) & 0xFF) | (crc << 8);
    crc ^= byte;
    crc ^= (crc & 0xFF) >> 4;
    crc ^= crc << 12;
    crc ^= (crc & 0xFF) << 5;
    return crc & 0xFFFF;
}

void Uart_Xmodem(const unsigned char* block, unsigned char blockNumber)
{
    if (uart_fd == -1)
        return;
    _writeBuffer[0] = 0x01;
    _writeBuffer[1] = blockNumber;
    _writeBuffer[2] = static_cast<unsigned char>(~blockNumber);
    std::memcpy(_writeBuffer + 3, block, 128);
    unsigned int crc = 0;
    for (int i = 0; i < 128; ++i)
        crc = Uart_xmodem_calculate_crc(crc, block[i]);
    _writeBuffer[131] = static_cast<unsigned char>(crc >> 8);
    _writeBuffer[132] = static_cast<unsigned char>(crc);
    [[maybe_unused]] ssize_t n = ::write(uart_fd, _writeBuffer, 133);
}

int getOneUnsignedChar()
{
    int c = readOneByte();
    return c < 0 ? 0 : c;
}

int getOneChar()
{
    int c = readOneByte();
    return c < 0 ? 0 : static_cast<signed char>(c);
}

int waitForPrompt(char c)
{
    for (unsigned long empty = 0, taken = 0;;) {
        int n = Uart_read(readData, sizeof readData);
        if (n > 0) {
            if (std::memchr(readData, static_cast<unsigned char>(c), static_cast<size_t>(n)))
                return 1;
            taken += static_cast<unsigned long>(n);
            if (taken >= kWaitBytes)
                return 0;
            continue;
        }
        if (++empty >= kPromptReads)
            return 0;
        pace();
    }
}

int waitForIt()
{
    FrontPanel* parser = FrontPanel::getFrontPanelInstance();
    for (unsigned long empty = 0;;) {
        int n = Uart_read(readData, sizeof readData);
        if (n > 0) {
            bool ended = false;
            for (int i = 0; i < n; ++i)
                if (parser->parse(readData[i]) == 1)
                    ended = true;
            if (ended)
                return 1;
            continue;
        }
        if (++empty >= kFrameReads)
            return 0;
        pace();
    }
}

int waitForFRDY()
{
    for (unsigned long empty = 0, taken = 0;;) {
        int n = Uart_read(readData, sizeof readData);
        if (n > 0) {
            taken += static_cast<unsigned long>(n);
            bool ready = false;
            for (int i = 0; i < n; ++i) {
                if (readData[i] == '>')
                    return 0;
                if (readData[i] == '1')
                    ready = true;
            }
            if (ready)
                return 1;
            if (taken >= kWaitBytes)
                return 0;
            continue;
        }
        if (++empty >= kPromptReads)
            return 0;
        pace();
    }
}

unsigned int waitForLong()
{
    unsigned int word = 0;
    for (int i = 0; i < 4; ++i) {
        int c = readOneByte();
        if (c > 0)
            word |= static_cast<unsigned int>(c) << (8 * i);
    }
    return word;
}

}
