#include "programs/fabkindler/FrontPanel.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <vector>

namespace {

using fabkindler::FrontPanel;
using Bytes = std::vector<unsigned char>;

std::vector<int> feed(FrontPanel& fp, const Bytes& bytes)
{
    std::vector<int> results;
    for (unsigned char b : bytes)
        results.push_back(fp.parse(b));
    return results;
}

// A frame with data: command, complement, data, 16-bit sum high byte first.
Bytes frame(unsigned char command, Bytes data)
{
    Bytes out {command, static_cast<unsigned char>(0xFF - command)};
    unsigned sum = 0xFF;
    for (unsigned char b : data) {
        out.push_back(b);
        sum += b;
    }
    out.push_back(static_cast<unsigned char>(sum >> 8));
    out.push_back(static_cast<unsigned char>(sum));
    return out;
}

TEST(FrontPanel, ReturnsIdleOnlyAfterTheLastByteOfAFrame)
{
    struct Case {
        const char* what;
        Bytes bytes;
        std::vector<int> results;
    };
    const Case cases[] = {
        {"alive reply", {0xC0, 0x3F}, {0, 1}},
        {"version reply", {0xFF, 0x00, 0x07, 0x00, 0x01, 0x06}, {0, 0, 0, 0, 0, 1}},
        {"idle byte that starts nothing", {0x3E}, {1}},
        {"a frame start breaks an unmatched pair", {0xC0, 0xFF}, {0, 0}},
        {"0xC3 is completed by no complement", {0xC3, 0x3C}, {0, 1}},
        {"key changed", {0x84, 0x7B}, {0, 1}},
        {"update acknowledgement", {0xFD, 0x02}, {0, 1}},
    };
    for (const Case& c : cases) {
        FrontPanel fp;
        EXPECT_EQ(feed(fp, c.bytes), c.results) << c.what;
    }
}

TEST(FrontPanel, AliveFollowsAliveRepliesAndUpdateAcknowledgements)
{
    FrontPanel fp;
    feed(fp, {0xC0, 0x3F});
    EXPECT_EQ(fp.alive, 1);
    feed(fp, {0xFD, 0x02});
    EXPECT_EQ(fp.alive, 0);

    // 0xC0 0xFF: the 0xFF starts a version reply that then completes normally.
    feed(fp, {0xC0, 0xFF, 0x00, 0x09, 0x00, 0x01, 0x08});
    EXPECT_EQ(fp.alive, 0);
    EXPECT_EQ(fp.board_version, 9);
}

TEST(FrontPanel, VersionIsTakenOnlyWithAMatchingChecksum)
{
    std::ostringstream out;
    FrontPanel fp;
    fp.setOutput(out);
    feed(fp, {0xFF, 0x00, 0x07, 0x00, 0x01, 0x06});
    EXPECT_EQ(fp.board_version, 7);
    EXPECT_EQ(fp.version_replies, 1u);
    EXPECT_EQ(out.str(), "");

    feed(fp, {0xFF, 0x00, 0x08, 0x00, 0x01, 0x05});
    EXPECT_EQ(fp.board_version, 7);
    EXPECT_EQ(fp.version_replies, 1u);
    EXPECT_EQ(out.str(), "Error in checksum:261:263\n");
}

TEST(FrontPanel, DataTestKeepsSixteenBytesButSumsThemAll)
{
    Bytes data;
    for (int i = 0; i < 20; ++i)
        data.push_back(static_cast<unsigned char>(0xF0 + i % 16));
    Bytes withCount {20};
    withCount.insert(withCount.end(), data.begin(), data.end());

    FrontPanel fp;
    std::vector<int> results = feed(fp, frame(0xFE, withCount));
    EXPECT_EQ(results.back(), 1);
    EXPECT_EQ(std::count(results.begin(), results.end(), 1), 1);
    EXPECT_EQ(fp.test_count, 20);
    EXPECT_EQ(fp.test_length, 20);
    EXPECT_EQ(Bytes(fp.test_data, fp.test_data + 16), Bytes(data.begin(), data.begin() + 16));

    Bytes bad = frame(0xFE, withCount);
    bad.back() ^= 1;
    feed(fp, bad);
    EXPECT_EQ(fp.test_count, 0);
    EXPECT_EQ(fp.state, 0);
}

TEST(FrontPanel, KeyAndEncoderFrames)
{
    FrontPanel fp;
    feed(fp, frame(0xC1, {0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(fp.key_data_available(), 1);
    EXPECT_EQ(fp.get_key_data(), 0x44332211);
    EXPECT_EQ(fp.key_data_available(), 0);

    feed(fp, frame(0xC2, {0x02, 0x55}));
    EXPECT_EQ(fp.encoder_data_available(), 1 << 2);
    EXPECT_EQ(fp.get_encoder_data(2), 0x55);
    EXPECT_EQ(fp.encoder_data_available(), 0);

    feed(fp, frame(0x85, {0x03}));
    feed(fp, frame(0x85, {40}));   // no bit for it
    EXPECT_EQ(fp.encoder_changed(), 1 << 3);

    // A frame with a wrong checksum changes nothing.
    Bytes bad = frame(0xC2, {0x01, 0x77});
    bad.back() ^= 1;
    feed(fp, bad);
    EXPECT_EQ(fp.encoder_values[1], 0x44);   // still the key word's top byte
}

TEST(FrontPanel, EncoderNumberPastTheValueSlotsIsIgnored)
{
    FrontPanel fp;
    for (unsigned char number : {5, 7, 31, 200}) {
        feed(fp, frame(0xC2, {number, 0xAB}));
        EXPECT_EQ(fp.state, 0);
    }
    EXPECT_EQ(fp.encoder_data_mask, 0u);
    for (unsigned char b : fp.encoder_values)
        EXPECT_EQ(b, 0);
    for (unsigned char b : fp.test_data)
        EXPECT_EQ(b, 0);
    EXPECT_EQ(fp.test_count, 0);
    EXPECT_EQ(fp.get_encoder_data(7), 0);
}

}
