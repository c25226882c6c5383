#pragma once
// Subscription load on a running `model`: many peers, each subscribed to several SVs, and
// one peer that writes those SVs round after round; every round waits until each peer has
// heard every new value, so a lost update shows as a round that does not finish.
#include "network/messages/ValueMessages.h"
#include "tests/programs/model/AgentPeer.h"
#include "tests/support/ModelProcess.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace agentpeer {

// Where the load writes: the UBYTE SVs of the user EQ (class 1916) of configuration 3, in
// the order the unit lists them.
struct LoadTarget {
    unsigned char vd = 3;
    unsigned int object = 0;
    std::vector<unsigned short> svs;
};

// Switches the unit to configuration 3 through `setter` and finds the load's SVs; a target
// without SVs when either fails.
LoadTarget prepareLoad(Peer& setter, testsupport::ModelProcess& unit);

// The set of one SV of the target, from `setter`.
zynbuslibrary::MultiSVSet setOf(const Peer& setter, const LoadTarget& target, unsigned short sv, unsigned char value);

struct LoadResult {
    long rounds = 0;
    long updates = 0; // values heard, one per peer and SV and round
    long missing = 0; // values not heard within the limit in the last round
    std::string failure;
};

// `peerCount` peers (nodes 100 on, at 127.0.1.1 on) subscribe to `subscriptions` SVs of the
// target each (at most its SV count); rounds run while `more(rounds done)` is true. The SVs
// start from 0 and take 1 and 0 in turn.
LoadResult runSubscriptionLoad(Peer& setter, const LoadTarget& target, int peerCount, int subscriptions, const std::function<bool(long)>& more,
    std::chrono::milliseconds limit = std::chrono::seconds(30));

} // namespace agentpeer
