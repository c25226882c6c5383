#include "programs/fabkindler/FrontPanel.h"

#include <iostream>

namespace fabkindler {

FrontPanel* FrontPanel::getFrontPanelInstance()
{
    static FrontPanel front_panel;
    return &front_panel;
}

bool FrontPanel::isFrameStart(unsigned char b)
{
    switch (b) {
    case 0x84: case 0x85: case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xFD: case 0xFE: case 0xFF:
        return true;
    default:
        return false;
    }
}

int FrontPanel::parse(unsigned char b)
{
    switch (state) {
    case 0: get_command(b); break;
    case 1: get_inv_command(b); break;
    case 2: parse_get_version_byte_1(b); break;
    case 3: parse_get_version_byte_2(b); break;
    case 4: parse_get_version_checksum_1(b); break;
    case 5: parse_get_version_checksum_2(b); break;
    case 6: parse_get_data_test_count(b); break;
    case 7: parse_get_data_test_data(b); break;
    case 8: get_keys_pressed_byte_1(b); break;
    case 9: get_keys_pressed_byte_2(b); break;
    case 10: get_keys_pressed_byte_3(b); break;
    case 11: get_keys_pressed_byte_4(b); break;
    case 12: get_keys_pressed_checksum_1(b); break;
    case 13: get_keys_pressed_checksum_2(b); break;
    case 14: get_encoder_value_encoder_num(b); break;
    case 15: get_encoder_value_encoder_value(b); break;
    case 16: get_encoder_value_checksum_1(b); break;
    case 17: get_encoder_value_checksum_2(b); break;
    case 18: get_encoder_changed_cmd_index(b); break;
    case 19: get_encoder_changed_cmd_checksum_1(b); break;
    case 20: get_encoder_changed_cmd_checksum_2(b); break;
    default: state = 0; break;
    }
    return state == 0 ? 1 : 0;
}

void FrontPanel::get_command(unsigned char b)
{
    command = b;
    sum = b;
    state = isFrameStart(b) ? 1 : 0;
}

void FrontPanel::get_inv_command(unsigned char b)
{
    sum += b;
    if (command == 0xFF && b == 0x00) {
        state = 2;
    } else if (command == 0xFE && b == 0x01) {
        state = 6;
    } else if (command == 0xFD && b == 0x02) {
        alive = 0;
        state = 0;
    } else if (command == 0xC2 && b == 0x3D) {
        state = 14;
    } else if (command == 0xC1 && b == 0x3E) {
        state = 8;
    } else if (command == 0xC0 && b == 0x3F) {
        alive = 1;
        state = 0;
    } else if (command == 0x85 && b == 0x7A) {
        state = 18;
    } else if (command == 0x84 && b == 0x7B) {
        key_changed_flag = 1;
        state = 0;
    } else {
        get_command(b);
    }
}

void FrontPanel::parse_get_version_byte_1(unsigned char b)
{
    sum += b;
    frame_bytes[0] = b;
    state = 3;
}

void FrontPanel::parse_get_version_byte_2(unsigned char b)
{
    sum += b;
    frame_bytes[1] = b;
    state = 4;
}

void FrontPanel::parse_get_version_checksum_1(unsigned char b)
{
    checksum = b * 256;
    state = 5;
}

void FrontPanel::parse_get_version_checksum_2(unsigned char b)
{
    checksum += b;
    if (checksum == sum) {
        board_version = frame_bytes[0];
        ++version_replies;
    } else {
        (out_ ? *out_ : std::cout) << "Error in checksum:" << checksum << ":" << sum << "\n";
    }
    state = 0;
}

void FrontPanel::parse_get_data_test_count(unsigned char b)
{
    sum += b;
    test_count = b;
    test_length = 0;
    test_checksum_started = false;
    state = 7;
}

void FrontPanel::parse_get_data_test_data(unsigned char b)
{
    if (test_length < test_count) {
        sum += b;
        if (test_length < sizeof test_data)
            test_data[test_length] = b;
        ++test_length;
    } else if (!test_checksum_started) {
        checksum = b * 256;
        test_checksum_started = true;
    } else {
        checksum += b;
        if (checksum != sum)
            test_count = 0;
        state = 0;
    }
}

void FrontPanel::get_keys_pressed_byte_1(unsigned char b)
{
    sum += b;
    frame_bytes[3] = b;
    state = 9;
}

void FrontPanel::get_keys_pressed_byte_2(unsigned char b)
{
    sum += b;
    frame_bytes[2] = b;
    state = 10;
}

void FrontPanel::get_keys_pressed_byte_3(unsigned char b)
{
    sum += b;
    frame_bytes[1] = b;
    state = 11;
}

void FrontPanel::get_keys_pressed_byte_4(unsigned char b)
{
    sum += b;
    frame_bytes[0] = b;
    state = 12;
}

void FrontPanel::get_keys_pressed_checksum_1(unsigned char b)
{
    checksum = b * 256;
    state = 13;
}

void FrontPanel::get_keys_pressed_checksum_2(unsigned char b)
{
    checksum += b;
    if (checksum == sum) {
        encoder_values[4] = frame_bytes[3];
        encoder_values[3] = frame_bytes[2];
        encoder_values[2] = frame_bytes[1];
        encoder_values[1] = frame_bytes[0];
        key_data_flag = 1;
    }
    state = 0;
}

void FrontPanel::get_encoder_value_encoder_num(unsigned char b)
{
    sum += b;
    frame_bytes[0] = b;
    state = 15;
}

void FrontPanel::get_encoder_value_encoder_value(unsigned char b)
{
    sum += b;
    frame_bytes[1] = b;
    state = 16;
}

void FrontPanel::get_encoder_value_checksum_1(unsigned char b)
{
    checksum = b * 256;
    state = 17;
}

void FrontPanel::get_encoder_value_checksum_2(unsigned char b)
{
    checksum += b;
    unsigned number = frame_bytes[0];
    // Only encoders 0 to 4 have a value slot; a larger number from the line is ignored.
    if (checksum == sum && number < kEncoderCount) {
        encoder_values[number] = frame_bytes[1];
        encoder_data_mask |= 1u << number;
    }
    state = 0;
}

void FrontPanel::get_encoder_changed_cmd_index(unsigned char b)
{
    sum += b;
    frame_bytes[0] = b;
    state = 19;
}

void FrontPanel::get_encoder_changed_cmd_checksum_1(unsigned char b)
{
    checksum = b * 256;
    state = 20;
}

void FrontPanel::get_encoder_changed_cmd_checksum_2(unsigned char b)
{
    checksum += b;
    unsigned number = frame_bytes[0];
    if (checksum == sum && number < 32)
        encoder_changed_mask |= 1u << number;
    state = 0;
}

int FrontPanel::get_key_data()
{
    key_data_flag = 0;
    std::uint32_t word = std::uint32_t(encoder_values[4]) | std::uint32_t(encoder_values[3]) << 8
        | std::uint32_t(encoder_values[2]) << 16 | std::uint32_t(encoder_values[1]) << 24;
    return static_cast<int>(word);
}

void FrontPanel::clear_encoder_changed(unsigned char n)
{
    if (n < 32)
        encoder_changed_mask &= ~(1u << n);
}

void FrontPanel::clear_encoder_data_available(unsigned char n)
{
    if (n < 32)
        encoder_data_mask &= ~(1u << n);
}

int FrontPanel::get_encoder_data(unsigned char n)
{
    clear_encoder_data_available(n);
    // Encoders past the last value slot have no value.
    return n < kEncoderCount ? encoder_values[n] : 0;
}

}
