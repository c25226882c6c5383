// What the control-network peers may hold of this unit: each connection, each peer node and
// all of them together. A peer that passes a bound is dropped or refused; the bounds are
// far above what a working peer uses.
#pragma once

#include <cstddef>

namespace zynbuslibrary {
namespace bounds {

// Longest message a peer may declare on a connection; a longer one closes it. This unit
// announces 32768 bytes as the most it takes in one message.
constexpr unsigned int MESSAGE_BYTES = 128 * 1024;
// Bytes waiting to be written to one peer. A peer that lets more pile up (it stopped
// reading) is dropped as when its keep-alive fails.
constexpr std::size_t QUEUED_WRITE_BYTES = 512 * 1024;
// TCP connections accepted on port 3804 at once; a further accepted connection takes the
// place of the oldest one whose peer has not identified itself (see IDENTIFY_MS), and is
// closed at once when there is none. The connections this unit opens do not count here.
constexpr std::size_t CONNECTIONS = 128;
// Connections this unit opens to peers that announced themselves, still connecting at once
// (Announcements). A new announcer gets one only while fewer are opening: none gives way.
constexpr std::size_t OPENING_CONNECTIONS = 16;
// Of those, the ones to one address: a host that announces many node numbers and never
// answers the connections holds no more than these, and the other places stay for others.
constexpr std::size_t OPENING_CONNECTIONS_PER_ADDRESS = 2;
// Connections begun to one address in any second, however they ended: announcements that
// name one address, each with a new node number, aim no more than these at it.
constexpr std::size_t OPENING_BEGUN_PER_ADDRESS = 2;
// Connections begun across the unit to addresses where no peer identified itself: at most
// OPENING_BEGUN in any second, at most OPENING_BEGUN_AT_ONCE of them at once (a bucket of that
// many, filled again evenly with the rest of the second). A flood of forged announcements from
// many addresses makes the unit aim no more connections than these a second at other hosts.
constexpr std::size_t OPENING_BEGUN = 256;
constexpr std::size_t OPENING_BEGUN_AT_ONCE = 16;
// Addresses remembered where a peer completed a handshake and identified itself; the least
// lately identified is forgotten first, and a connection there that fails forgets it.
constexpr std::size_t IDENTIFIED_ADDRESSES = 256;
// After a connection to an address fails (refused, or not connected within CONNECT_MS), the
// unit begins none there for FAILURE_WAIT_MS, doubled with each further failure in a row up to
// FAILURE_WAIT_DOUBLINGS times (5 s, 10 s, ... 320 s); a connection that completes ends the
// wait. The last FAILED_ADDRESSES addresses that failed are remembered.
constexpr unsigned int FAILURE_WAIT_MS = 5000;
constexpr unsigned int FAILURE_WAIT_DOUBLINGS = 6;
constexpr std::size_t FAILED_ADDRESSES = 4096;
// Announcements addressed to this unit are answered at most once a second for each address:
// the addresses answered within the last second are remembered, up to these (beyond, the
// unit answers none until the oldest is a second old).
constexpr std::size_t ANSWERED_ADDRESSES = 65536;
// Addresses where no peer identified itself whose named nodes' turns for the answers are
// remembered; the least lately heard is forgotten first (its turns begin anew).
constexpr std::size_t TURN_ADDRESSES = 4096;
// A connection this unit opens that has not connected this long after it was begun is given
// up, as when the peer refuses it.
constexpr unsigned int CONNECT_MS = 5000;
// A connection accepted on port 3804 that has not sent one complete message this long after
// it was accepted is closed; the check runs every quarter of the time, so it goes within
// 75 s.
constexpr unsigned int FIRST_MESSAGE_MS = 60000;
// A connection accepted on port 3804 whose peer has not identified itself (its DiscoInfo
// has not been taken) this long after it was accepted is closed, whatever it sent; the check
// runs with the one above, so it goes within 75 s. A connection this unit opened whose peer
// has not named its node on it this long after it was begun goes the same way, with the node.
// While every connection place is taken, the oldest accepted connection whose peer has not
// identified itself makes way for a new one; an identified peer is never closed for either.
constexpr unsigned int IDENTIFY_MS = 60000;
// Peer nodes in the table. A new peer takes the place of the oldest node whose peer has
// departed (no connection, no session); while every node is in use, it is refused.
constexpr std::size_t NODES = 256;

} // namespace bounds
} // namespace zynbuslibrary
