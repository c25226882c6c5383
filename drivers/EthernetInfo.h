#pragma once
// The Ethernet address helpers of the unit: the hardware address of "emac0", and an
// IPv4 address and netmask of the running interfaces as dotted text. The first two are
// the platform's (platform/net); the netmask walk is the drivers' own.
#include "platform/net/Ethernet.h"

// Writes "xxx.xxx.xxx.xxx" into `text` (16 bytes), then the netmask of every interface
// that is up and running with an IPv4 address over it, in list order (the last one
// stays). A netmask that cannot be turned into text ends the walk.
void ethernet_netmask(char* text);
