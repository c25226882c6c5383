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
// (OpeningPlaces): 4 quick places, where the one opening longest gives way to a new announcer
// at once, 8 kept places and 4 for announcers heard before, each kept OPENING_KEEP_MS and then
// given to an announcer heard meanwhile drawn at random.
constexpr std::size_t OPENING_CONNECTIONS = 16;
constexpr std::size_t OPENING_QUICK = 4;
constexpr std::size_t OPENING_AGAIN = 4;
// Of those, the ones to one address: a host that announces many node numbers and never
// answers the connections holds no more than these, and the other places stay for others.
constexpr std::size_t OPENING_CONNECTIONS_PER_ADDRESS = 2;
// Connections begun to one address in any second, however they ended: announcements that
// name one address, each with a new node number, aim no more than these at it. At an address
// where a peer identified itself, the other node numbers get one of them.
constexpr std::size_t OPENING_BEGUN_PER_ADDRESS = 2;
// Connections begun across the unit to addresses where no peer identified itself: at most
// OPENING_BEGUN in any second, at most OPENING_BEGUN_AT_ONCE of them at once (a bucket of that
// many, filled again evenly with the rest of the second). A flood of forged announcements from
// many addresses makes the unit aim no more connections than these a second at other hosts;
// while it asks for more, each connection goes to one of the announcers heard meanwhile drawn
// at random. The addresses where a peer identified itself are not counted.
constexpr std::size_t OPENING_BEGUN = 256;
constexpr std::size_t OPENING_BEGUN_AT_ONCE = 16;
// How long a kept place is kept for its connection before it goes to an announcer heard
// meanwhile: a round trip of a slow link between peers (up to a second), with room to spare.
constexpr unsigned int OPENING_KEEP_MS = 1500;
// Addresses remembered where a peer completed a handshake and identified itself since the
// stack started; the oldest is forgotten first.
constexpr std::size_t IDENTIFIED_ADDRESSES = 256;
// Announcers remembered to tell those heard before: the last ones heard once, and the ones
// heard again, each forgotten the oldest first; those heard once never push out the others.
// A flood of announcers each heard twice, at 20,000 announcements a second, pushes out no
// peer heard again between two of its announcements.
constexpr std::size_t ANNOUNCERS_HEARD_ONCE = 32768;
constexpr std::size_t ANNOUNCERS_HEARD_AGAIN = 32768;
// An announcer is heard again when it announces itself this long or more after it was first
// heard: a peer announces itself every second or two, and sends each announcement to two
// broadcast addresses 100 ms apart, which is still one announcement.
constexpr unsigned int ANNOUNCER_AGAIN_MS = 500;
// The periods of its own counted for an announcer heard again: the most weight it has in the
// draw of a kept place (see OpeningPlaces).
constexpr unsigned int ANNOUNCER_PERIODS = 16;
// A connection this unit opens that has not connected this long after it was begun is given
// up, as when the peer refuses it.
constexpr unsigned int CONNECT_MS = 5000;
// A connection accepted on port 3804 that has not sent one complete message this long after
// it was accepted is closed; the check runs every quarter of the time, so it goes within
// 75 s.
constexpr unsigned int FIRST_MESSAGE_MS = 60000;
// A connection accepted on port 3804 whose peer has not identified itself (its DiscoInfo
// has not been taken) this long after it was accepted is closed, whatever it sent; the check
// runs with the one above, so it goes within 75 s. While every connection place is taken,
// the oldest such connection makes way for a new one; an identified peer is never closed for
// either.
constexpr unsigned int IDENTIFY_MS = 60000;
// Peer nodes in the table. A new peer takes the place of the oldest node whose peer has
// departed (no connection, no session); while every node is in use, it is refused.
constexpr std::size_t NODES = 256;

} // namespace bounds
} // namespace zynbuslibrary
