#include "app/manager/EthernetManager.h"

#include "framework/storage/Storage.h"
#include "platform/net/Ethernet.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <vector>

const unsigned int EthernetManager::_timeout = 10000;

namespace {

const char* const kIPType = "IPType";
const char* const kAutoIP = "AutoIP";
const char* const kFixed = "Fixed";

const char* keyOf(int setting)
{
    static const char* const keys[] = { "IPAddress", "SubnetMask", "Gateway" };
    return keys[setting];
}

}

EthernetManager::EthernetManager(const std::string& adapterName, Vorn::DataBlockProvider& settings,
                                 Vorn::DispatcherBase* dispatcher, boost::asio::io_context& ioService)
    : Vorn::DispatchTimer(ioService, dispatcher, _timeout)
    , adapterName(adapterName)
    , settings(settings)
{
}

EthernetManager::~EthernetManager()
{
    std::lock_guard<std::mutex> lock(listenerLock);
    listeners.clear();
}

void EthernetManager::AddListener(IListener* listener)
{
    std::lock_guard<std::mutex> lock(listenerLock);
    listeners.push_back(listener);
}

void EthernetManager::RemoveListener(IListener* listener)
{
    std::lock_guard<std::mutex> lock(listenerLock);
    auto found = std::find(listeners.begin(), listeners.end(), listener);
    if (found != listeners.end())
        listeners.erase(found);
}

void EthernetManager::NotifyListenersEthernetSettingsChanging()
{
    std::lock_guard<std::mutex> lock(listenerLock);
    for (IListener* listener : listeners)
        listener->OnEthernetSettingsChanging();
}

void EthernetManager::NotifyListenersEthernetSettingsChanged()
{
    std::lock_guard<std::mutex> lock(listenerLock);
    for (IListener* listener : listeners)
        listener->OnEthernetSettingsChanged();
}

std::string EthernetManager::stored(const char* key, bool checkExists)
{
    std::string text;
    if (checkExists && !settings.hasDataBlock(key))
        return text;
    if (!settings.getBlockAsString(key, text))
        text.clear();
    return text;
}

void EthernetManager::onTimeout()
{
    adaptors.scanAdaptors();
    zynbuslibrary::EthernetAdaptor* found = adaptors.getSelectedAdaptor(Vorn::ZynString(adapterName.c_str()));
    if (!found) {
        std::cout << "Waiting on Ethernet Adapter : '" << adapterName << std::endl;
        current.reset();
        return;
    }
    if (!current) {
        current = std::make_unique<zynbuslibrary::EthernetAdaptor>(*found);
        EthernetSettingsHaveChanged();
        // The re-application may have dropped the record (a switch to DHCP).
        if (!current)
            return;
    }
    if (*current != *found) {
        *current = *found;
        EthernetSettingsHaveChanged();
    } else if (staticChangePending) {
        std::cout << "Changing to Static" << std::endl;
        staticChangePending = false;
        *current = *found;
        NotifyListenersEthernetSettingsChanged();
    }
}

void EthernetManager::EthernetSettingsHaveChanged()
{
    std::cout << "Ethernet interface has changed" << std::endl;
    adaptors.listAdaptors();
    const bool dhcp = !(settings.hasDataBlock(kIPType) && stored(kIPType) == kFixed);
    if (current)
        current->dhcp = dhcp ? 1 : 0;
    if (!dhcp) {
        std::cout << "EthernetSettingsHaveChanged: static" << std::endl;
        const std::string ip = stored(keyOf(0), false);
        const std::string mask = stored(keyOf(1), false);
        const std::string gateway = stored(keyOf(2), false);
        SetStaticNetworkSettings(ip, mask, gateway);
        if (current && ip == current->ipAddress.c_str() && mask == current->subnetMask.c_str() &&
            gateway == current->gateway.c_str())
            NotifyListenersEthernetSettingsChanged();
        return;
    }
    SetDHCPNetwork();
    NotifyListenersEthernetSettingsChanged();
}

void EthernetManager::SetDHCPNetwork()
{
    NotifyListenersEthernetSettingsChanging();
    if (!SetDhcpEnabled(true)) {
        std::cout << "DHCP Enabled already: nothing to change" << std::endl;
        NotifyListenersEthernetSettingsChanged();
    }
}

bool EthernetManager::SetDhcpEnabled(bool enable)
{
    if (current)
        current->dhcp = enable ? 1 : 0;
    const std::string old = stored(kIPType);
    const std::string wanted = enable ? kAutoIP : kFixed;
    if (old == wanted)
        return false;
    settings.setBlockFromString(kIPType, wanted);
    if (enable && old == kFixed) {
        std::cout << "Telling the adapter to get new DHCP address" << std::endl;
        if (current)
            current->setNetworkIP(current->ipAddress, current->subnetMask, current->gateway, true);
        current.reset();
    }
    return true;
}

void EthernetManager::SetStaticNetworkSettings(const std::string& ip, const std::string& mask,
                                               const std::string& gateway)
{
    std::string checked[3];
    const std::string* texts[3] = { &ip, &mask, &gateway };
    for (int i = 0; i < 3; ++i) {
        if (!CanonicalIpAddress(*texts[i], checked[i])) {
            std::cout << "Refused network settings: " << keyOf(i) << " \"" << *texts[i]
                      << "\" is not a dotted IPv4 address" << std::endl;
            return;
        }
    }
    NotifyListenersEthernetSettingsChanging();
    std::cout << "IP Address: " << checked[0] << std::endl;
    std::cout << "SubNetMask: " << checked[1] << std::endl;
    std::cout << "Gateway: " << checked[2] << std::endl;
    const bool ipChanged = SetIpAddress(checked[0]);
    const bool maskChanged = SetSubnetMask(checked[1]);
    const bool gatewayChanged = SetGateway(checked[2]);
    if (ipChanged || maskChanged || gatewayChanged) {
        std::cout << "Static set check" << std::endl;
        if (!current) {
            std::cout << "No record of Ethernet Adapter '" << adapterName
                      << "': the settings are stored and applied when it is found" << std::endl;
        } else if (current->setNetworkIP(Vorn::ZynString(checked[0].c_str()), Vorn::ZynString(checked[1].c_str()),
                                         Vorn::ZynString(checked[2].c_str()), false)) {
            std::cout << "Set Static IP: " << checked[0] << std::endl;
            staticChangePending = true;
            return;
        }
    }
    NotifyListenersEthernetSettingsChanged();
}

bool EthernetManager::SetIpAddress(const std::string& text)
{
    return storeSetting(Setting::Address, text);
}

bool EthernetManager::SetSubnetMask(const std::string& text)
{
    return storeSetting(Setting::Mask, text);
}

bool EthernetManager::SetGateway(const std::string& text)
{
    return storeSetting(Setting::Gateway, text);
}

bool EthernetManager::storeSetting(Setting setting, const std::string& text)
{
    const int index = static_cast<int>(setting);
    std::string address;
    if (!CanonicalIpAddress(text, address)) {
        std::cout << "Refused " << keyOf(index) << " \"" << text << "\": not a dotted IPv4 address" << std::endl;
        return false;
    }
    SetDhcpEnabled(false);
    bool result = false;
    if (stored(keyOf(index)) != address) {
        settings.setBlockFromString(keyOf(index), address);
        result = true;
    }
    const Vorn::ZynString* recordText = nullptr;
    if (current)
        recordText = setting == Setting::Address ? &current->ipAddress
            : setting == Setting::Mask           ? &current->subnetMask
                                                 : &current->gateway;
    const bool differsFromAdapter = !recordText || address != recordText->c_str();
    if (differsFromAdapter)
        result = true;
    if (setting == Setting::Gateway && differsFromAdapter) {
        std::cout << "route -n add default " << address << std::endl;
        if (!platform::setDefaultGateway(address))
            std::cout << "Default route through " << address << " not set" << std::endl;
    }
    return result;
}

void EthernetManager::GetIpAddress(unsigned char out[4])
{
    ConvertIpAddressStringToArray(current ? current->ipAddress.c_str() : "0.0.0.0", out);
}

void EthernetManager::GetSubnetMask(unsigned char out[4])
{
    ConvertIpAddressStringToArray(current ? current->subnetMask.c_str() : "0.0.0.0", out);
}

void EthernetManager::GetGateway(unsigned char out[4])
{
    ConvertIpAddressStringToArray(current ? current->gateway.c_str() : "0.0.0.0", out);
}

void EthernetManager::GetMacAddress(unsigned char out[6])
{
    if (current)
        std::memcpy(out, current->macAddress, 6);
    else
        std::memset(out, 0, 6);
}

std::string EthernetManager::GetMacAddressAsString()
{
    if (!current)
        return "Disconnected";
    const unsigned char* m = current->macAddress;
    char text[24];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", m[0], m[1], m[2], m[3], m[4], m[5]);
    return text;
}

void EthernetManager::ConvertIpAddressStringToArray(const std::string& text, unsigned char out[4])
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    for (;;) {
        const std::size_t dot = text.find('.', start);
        pieces.push_back(text.substr(start, dot == std::string::npos ? std::string::npos : dot - start));
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (pieces.size() != 4) {
        std::cout << "ConvertIpAddressStringToArray - Malformed address: " << text << std::endl;
        throw std::invalid_argument("Malformed address: " + text);
    }
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string& piece = pieces[i];
        std::size_t at = 0;
        bool negative = false;
        if (at < piece.size() && (piece[at] == '+' || piece[at] == '-'))
            negative = piece[at++] == '-';
        if (at == piece.size())
            throw std::invalid_argument("Bad address number: \"" + piece + "\"");
        unsigned long long value = 0;
        for (; at < piece.size(); ++at) {
            if (piece[at] < '0' || piece[at] > '9')
                throw std::invalid_argument("Bad address number: \"" + piece + "\"");
            value = value * 10 + static_cast<unsigned>(piece[at] - '0');
            if (value > 4294967295ull)
                throw std::invalid_argument("Bad address number: \"" + piece + "\"");
        }
        if (negative)
            value = (4294967296ull - value) % 4294967296ull;
        if (value > 255)
            throw std::out_of_range("Address number out of range: " + piece);
        out[i] = static_cast<unsigned char>(value);
    }
}

std::string EthernetManager::ConvertIpAddressToString(const unsigned char address[4])
{
    return std::to_string(address[0]) + "." + std::to_string(address[1]) + "." + std::to_string(address[2]) + "." +
        std::to_string(address[3]);
}

bool EthernetManager::CanonicalIpAddress(const std::string& text, std::string& canonical)
{
    unsigned char bytes[4] = {};
    try {
        ConvertIpAddressStringToArray(text, bytes);
    } catch (const std::exception&) {
        return false;
    }
    canonical = ConvertIpAddressToString(bytes);
    return true;
}
