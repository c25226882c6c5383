#pragma once
// Who holds the places of a console server's connections that have not logged in: who takes
// one, who gives way to a newcomer, and which connection the login time ends. Fed with what
// the server sees (each connection's address, where it stands on its way in, when it came),
// it owns no socket and decides nothing by the order of addresses: among connections alike,
// the one waiting longest goes first, and connections that came at the same time go in the
// order they came.
//
// The rules, each kept by every decision:
// - A connection not logged in gives way only to a newcomer, when too many wait or the
//   server is full, and only while nothing of its login is under way (no login line has had
//   its turn, nor runs) or, after all those, while its login waits for its address's turn;
//   and, unless its address's logins fail (a guesser's) or its address holds more than its
//   share of the places, not within the grace after it came, while its login line may be on
//   its way.
// - A connection that has sent nothing gives way before one that has sent part of a line,
//   and one that has sent part of a line (of an address within its share, no guesser's)
//   only while no silent connection of another address waits out its grace and no login is
//   under way: the newcomer waits for those places instead. Such a connection never gives
//   way to a newcomer of its own address, which has sent nothing yet.
// - The address holding the most connections not logged in gives way first: an address never
//   keeps more than another's share while that one's newcomers wait. Only an address holding
//   more than the newcomer's own gives way to it (for a newcomer of a guesser's address, at
//   least two more, so that guessers do not trade equal shares); then the newcomer's own
//   address, its oldest connection first.
// - Among the connections of addresses holding as many, the one that came first goes first.
// - Logins waiting for their turn give way after every idle connection, the newest first,
//   and only those of guessers' addresses, and not while an idle connection within its grace
//   is passed over: the login of any other address is served in its turn, never closed for
//   a newcomer, however young.
// - A newcomer waits (beside the others waiting, holding none back) rather than closing a
//   connection within its grace, and, finding nobody to give way and no room, for a place
//   while logins are under way (their connections go once answered). An address keeps at
//   most so many newcomers waiting (crowdedOut).
#include <boost/asio/ip/address.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

namespace Vorn {

class LoginGuard;

namespace LoginPlaces {

using Clock = std::chrono::steady_clock;
using Address = boost::asio::ip::address;

// Where a connection stands on its way in.
enum class Standing {
    // Logged in, ended or closed: it holds no place of a connection not logged in.
    in,
    // Not logged in, and no login line of it waits: nothing of it is under way.
    idle,
    // A login line of it waits for its address's turn.
    queued,
    // A login line of it has had its turn (it waits for the dispatcher or runs), or another
    // line of it runs.
    arrived,
};

// A connection of the server, as the policy sees it.
struct Holder {
    // The server's number of the connection, given in the order connections came.
    std::uint64_t id = 0;
    Address address;
    Standing standing = Standing::idle;
    Clock::time_point openedAt;
    // A login of its address failed lately.
    bool failing = false;
    // It has sent something (part of a line, a websocket handshake): not silent.
    bool heard = false;
};

// A connection asking for a place.
struct Newcomer {
    Address address;
    // A login of its address failed lately.
    bool failing = false;
};

struct Limits {
    // Connections not logged in at one time.
    std::size_t maxPending = 16;
    // Connections at one time.
    std::size_t maxClients = 32;
    // A connection of an address that has not failed, come this long ago or less, does not
    // give way yet.
    Clock::duration grace = std::chrono::milliseconds(500);
};

// A connection asked to give way: `queuedToo` when it may go though its login waits.
struct Yield {
    std::uint64_t id = 0;
    bool queuedToo = false;
};

struct Plan {
    // A place is free: the newcomer is let in and nobody gives way.
    bool free = true;
    // Otherwise, the connections to ask in turn; the first that gives way makes the place.
    std::vector<Yield> order;
    // When none of them gives way (their logins got under way meanwhile): the newcomer is let
    // in all the same, since the server has room.
    bool roomLeft = false;
    // The newcomer waits a while (in the order newcomers came) and asks again, rather than
    // being let in or refused now: connections within their grace would give way once it has
    // passed, unless their logins come meanwhile; or, without room, logins are under way,
    // whose places come free as they are answered.
    bool waitForPlace = false;
    // It waits for logins under way, without room: their places come free as they are
    // answered.
    bool forLogins = false;
};

// A newcomer from `source` at `now`, failing when `logins` holds its address for a guesser's.
Newcomer newcomerFrom(LoginGuard& logins, const Address& source, Clock::time_point now);

// The plan for a newcomer at `now`, given the server's connections that have not ended or
// been closed (`holders`, in any order).
Plan placeFor(const std::vector<Holder>& holders, const Newcomer& newcomer, const Limits& limits, Clock::time_point now);

// Newcomers waiting for a place (their addresses, in the order they came), one more from
// `newcomer` joining them: an address keeps at most `perAddress` waiting, so the position of
// the one of its address waiting longest, which gives way, when it already has as many.
std::optional<std::size_t> crowdedOut(const std::vector<Address>& waiting, const Address& newcomer,
                                      std::size_t perAddress);

// The connections whose login time has run out at `now`: idle, and opened `loginTime` or
// more before it. A connection whose login waits for its turn, or is under way, is not one.
std::vector<std::uint64_t> expired(
    const std::vector<Holder>& holders, Clock::time_point now, Clock::duration loginTime);

}

}
