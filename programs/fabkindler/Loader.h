#pragma once
// The digital board loader: checks the board's firmware version against the one the
// unit expects and, when they differ or the board does not answer, programs the board
// image into the microcontroller's flash through its boot monitor, verifies it, makes
// the microcontroller boot from flash, restarts it and records the version it reports.
#include "programs/fabkindler/Serial.h"

#include <ostream>

namespace fabkindler {

constexpr const char* kVersionFile = "/mnt/nandfs/usr/DigBoardVersion.txt";
constexpr const char* kImageFile = "/mnt/nandfs/usr/DigitalBoardZQ.bin";

// Requests to the board's application.
constexpr unsigned char _areYouAliveCmd = 0x80;
constexpr unsigned char _areYouAliveInvCmd = 0x7F;
constexpr unsigned char _getVersionCmd = 0xBF;
constexpr unsigned char _getVersionInvCmd = 0x40;
constexpr unsigned char _firmwareUpdateCmd = 0xBD;
constexpr unsigned char _firmwareUpdateInvCmd = 0x42;
// The guard sequence the board's application expects with the firmware-update command.
constexpr unsigned char _firmwareUpdatebyte1 = 0x55;
constexpr unsigned char _firmwareUpdatebyte2 = 0xAA;
constexpr unsigned char _firmwareUpdatebyte3 = 0x46;
constexpr unsigned char _firmwareUpdatebyte4 = 0x57;
constexpr unsigned char _firmwareUpdatebyte5 = 0x55;
constexpr unsigned char _firmwareUpdatebyte6 = 0x50;
constexpr unsigned char _firmwareUpdatebyte7 = 0x44;
// Wakes the boot monitor and ends each of its commands.
constexpr unsigned char _charCmd = '#';

// Flash page size of the microcontroller; page numbers are 8 bits wide, so an image
// holds at most 256 pages.
constexpr unsigned _pageSize = 256;
constexpr unsigned kMaxPages = 256;

// Bounds of the waits, and the pacing of the serial waits. The defaults are the
// program's; tests shorten them.
struct LoaderSettings {
    SerialTiming timing;
    // Attempts of the alive query and of the monitor wake-up ('#').
    int contactAttempts = 6;
    // Firmware-update requests sent before giving up on the acknowledgement.
    int updateRequestLimit = 6;
    // Flash status polls per wait for the flash to be ready.
    int statusPollLimit = 100;
    // Alive queries while waiting for the restarted board.
    int restartAttempts = 20;
    // Monitor waits in a row that receive nothing at all before the monitor is taken
    // as gone and the run ends.
    int silentWaitLimit = 4;
    // Monitor waits in the whole run that end without what they wait for (a prompt, or
    // all four bytes of a word read back) before the line is taken as unusable and the
    // run ends: another reader of the port, or a board that answers out of step, would
    // otherwise cost a full wait for every word of the image.
    int missedWaitLimit = 16;
};

// The whole run; the exit status of the program. Progress and errors go to `err`,
// the banner and the reply reader's checksum lines to `out`.
int runLoader(const LoaderSettings& settings, std::ostream& out, std::ostream& err);

}
