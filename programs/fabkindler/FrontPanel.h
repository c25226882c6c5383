#pragma once
// fabkindler's reader of the digital board's reply frames.
//
// A frame is a command byte, its complement (255 - command), a fixed number of data
// bytes and, when there is data, a 16-bit sum of everything before it, high byte first.
// parse() takes one received byte at a time; what the completed frames said is kept in
// the public fields below, which the loader reads (and `alive` it also clears).
#include <cstdint>
#include <ostream>

namespace fabkindler {

class FrontPanel {
public:
    FrontPanel() = default;

    // The one instance of the process.
    static FrontPanel* getFrontPanelInstance();

    // Where the checksum error line goes (standard output unless set).
    void setOutput(std::ostream& out) { out_ = &out; }

    // Advances by one byte; 1 when the reader is idle afterwards, else 0.
    int parse(unsigned char byte);

    int ready() const { return ready_flag; }
    void clearReady() { ready_flag = 0; }
    int key_changed() const { return key_changed_flag; }
    void clear_key_changed() { key_changed_flag = 0; }
    int key_data_available() const { return key_data_flag; }
    void clear_key_data_available() { key_data_flag = 0; }
    int get_key_data();
    int encoder_changed() const { return static_cast<int>(encoder_changed_mask); }
    void clear_encoder_changed(unsigned char n);
    int encoder_data_available() const { return static_cast<int>(encoder_data_mask); }
    void clear_encoder_data_available(unsigned char n);
    int get_encoder_data(unsigned char n);

    // One step function per state; parse() does the same work.
    void get_command(unsigned char b);                      // 0
    void get_inv_command(unsigned char b);                  // 1
    void parse_get_version_byte_1(unsigned char b);         // 2
    void parse_get_version_byte_2(unsigned char b);         // 3
    void parse_get_version_checksum_1(unsigned char b);     // 4
    void parse_get_version_checksum_2(unsigned char b);     // 5
    void parse_get_data_test_count(unsigned char b);        // 6
    void parse_get_data_test_data(unsigned char b);         // 7
    void get_keys_pressed_byte_1(unsigned char b);          // 8
    void get_keys_pressed_byte_2(unsigned char b);          // 9
    void get_keys_pressed_byte_3(unsigned char b);          // 10
    void get_keys_pressed_byte_4(unsigned char b);          // 11
    void get_keys_pressed_checksum_1(unsigned char b);      // 12
    void get_keys_pressed_checksum_2(unsigned char b);      // 13
    void get_encoder_value_encoder_num(unsigned char b);    // 14
    void get_encoder_value_encoder_value(unsigned char b);  // 15
    void get_encoder_value_checksum_1(unsigned char b);     // 16
    void get_encoder_value_checksum_2(unsigned char b);     // 17
    void get_encoder_changed_cmd_index(unsigned char b);    // 18
    void get_encoder_changed_cmd_checksum_1(unsigned char b); // 19
    void get_encoder_changed_cmd_checksum_2(unsigned char b); // 20

    static constexpr int kEncoderCount = 5;

    int state = 0;
    int command = 0;
    int sum = 0;
    int checksum = 0;
    std::uint32_t encoder_changed_mask = 0;
    int key_changed_flag = 0;
    std::uint32_t encoder_data_mask = 0;
    int key_data_flag = 0;
    unsigned char frame_bytes[4] = {};
    unsigned char encoder_values[kEncoderCount] = {};
    unsigned char test_data[16] = {};
    std::uint8_t test_count = 0;
    std::uint8_t test_length = 0;
    bool test_checksum_started = false;
    int ready_flag = 0;
    int alive = 0;
    std::uint8_t board_version = 0;
    // Version replies with a matching checksum so far: tells a fresh version from a
    // stale one.
    unsigned version_replies = 0;

private:
    static bool isFrameStart(unsigned char b);
    std::ostream* out_ = nullptr;
};

}
