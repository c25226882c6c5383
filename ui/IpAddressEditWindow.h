#pragma once
// A full-screen window for entering an IPv4 address with few buttons: the four octets in
// dotted decimal, one selected in inverse video and stepped up or down; moving past the
// fourth octet selects the accept label at the line's right end.
#include "gfx/Window.h"

#include <boost/array.hpp>

#include <cstdint>
#include <string>

class display_i;

class IpAddressEditWindow : public window {
public:
    static constexpr int kAcceptPos = 4;

    explicit IpAddressEditWindow(display_i& display);
    ~IpAddressEditWindow() override;

    void SetOctets(boost::array<unsigned char, 4u> const& octets) { _octets = octets; }
    boost::array<unsigned char, 4u> const& GetOctets() const { return _octets; }
    void SetOctetPos(int position);
    int GetOctetPos() const { return _octetPos; }
    void BumpOctetPos(int step);
    // The selected octet steps modulo 256; with the accept label selected nothing changes.
    void BumpCurrentOctetValue(int step);
    void SetAcceptString(std::string const& text) { _acceptString = text; }
    void SetInstructions1String(std::string const& text) { _instructions1 = text; }
    void SetInstructions2String(std::string const& text) { _instructions2 = text; }
    void OnPaint() override;

    std::string _title;

private:
    std::string _instructions1;
    std::string _instructions2;
    std::string _acceptString;
    // 0.0.0.0 until SetOctets.
    boost::array<unsigned char, 4u> _octets {{0, 0, 0, 0}};
    std::int32_t _octetPos = 0;
    std::uint32_t _dotHeight = 0;
    std::uint32_t _dotWidth = 0;
};
