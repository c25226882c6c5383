// The login policies of the console servers (who takes a place, who gives way, when a
// password is checked), proven by what users get: a simulated console, on a clock of the
// test's, drives the real LoginPlaces and LoginGuard the way the server does, while families
// of attackers (silent connections, one address opening up to 128 at once, a byte a second,
// guessers at many rates from 1 to 5,000 addresses, resets, bursts in step with the grace)
// go on beside users of every kind (fresh, known, a typo, a slow typist, one beside a silent
// connection of its own address, behind a guesser's address, splitting the line, reading the
// greeting before typing), over many seeds. Each user must be in within its bound and never
// closed.
#include "framework/console/LoginGuard.h"
#include "framework/console/LoginPlaces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <sstream>

using namespace Vorn;
namespace LP = Vorn::LoginPlaces;
using std::chrono::milliseconds;
using Time = LP::Clock::time_point;

namespace {

boost::asio::ip::address v4(std::uint32_t value) { return boost::asio::ip::make_address_v4(value); }

// What a client does once greeted.
struct Script {
    // Bytes of its line before the line (a typist's keys); none for a silent one.
    milliseconds firstByte { -1 };
    // Its login lines, each when it comes after the greeting, and whether it is right.
    std::vector<std::pair<milliseconds, bool>> logins;
    // It leaves this long after its last answer (or after the greeting, without logins); -1:
    // it stays.
    milliseconds leaveAfter { -1 };
    // It resets its connection this long after the greeting, whatever it waits for.
    milliseconds resetAfter { -1 };
};

enum class Kind { fresh, known, typo, typist, typistBeside, nat, split, reader, attacker, companion };

const char* name(Kind kind)
{
    static const char* const names[] = { "fresh", "known", "typo", "typist", "typist beside a silent connection of its own address",
                                         "behind a guesser", "split line", "reading the greeting", "attacker", "companion" };
    return names[static_cast<int>(kind)];
}

struct Client {
    Kind kind = Kind::attacker;
    std::size_t group = 0;
    LP::Address address;
    Script script;
    Time connectedAt;
    // The server's side.
    std::uint64_t id = 0;
    bool waiting = false;
    bool placed = false;
    Time greetedAt;
    bool heard = false;
    LP::Standing standing = LP::Standing::idle;
    std::size_t nextLogin = 0;
    std::vector<Time> linesAt;
    std::size_t nextLine = 0;
    std::unique_ptr<LoginGuard::Waiter> waiter;
    LoginGuard::Check check;
    bool checkRight = false;
    Time checkEnds;
    Time answeredAt;
    // The outcome.
    bool closed = false;
    const char* why = "";
    bool in = false;
    Time inAt;
    bool gone = false;
};

struct Group {
    // Attackers connecting: `at` at a time, each from the next of `addresses` addresses
    // (from 10.<base>.0.0), each doing `script` and connecting again `again` after it left or
    // was closed.
    int at;
    int addresses;
    Script script;
    milliseconds again;
    // Bursts: `at` connect together every `burstEvery` instead.
    milliseconds burstEvery { 0 };
    std::uint32_t base = 0;
};

struct Family {
    const char* what;
    std::vector<Group> groups;
    // A user behind the address of the first group's first attacker.
    bool behind = false;
    // What the users' bounds allow beyond an idle unit's: the checks of the logins that came
    // before a user's, at most the console's places and the newcomers waiting for them.
    milliseconds slower { 0 };
    // Only that no user is closed: how long users wait is not bounded yet.
    bool unbounded = false;
    // Every newcomer but the users' is a guesser's: a user who reads the greeting a while
    // before typing, silent past its grace, is closed for none of them.
    bool readers = false;
    // One address holds more than its share of the places: its connections give way within
    // their grace, so a user at an address of its own waits out none of it.
    bool overShare = false;
};

struct Sim {
    static constexpr milliseconds tick { 5 };
    static constexpr milliseconds placeWait { 1000 };
    static constexpr milliseconds loginTime { 60000 };
    static constexpr milliseconds checkCost { 3 };

    Sim(const Family& family, std::uint32_t seed)
        : family(family)
        , random(seed)
        , guard(guardLimits())
        , nextAddress(family.groups.size(), 0)
        , nextBurst(family.groups.size(), start)
    {
        limits.maxPending = 16;
        limits.maxClients = 32;
    }

    static LoginGuard::Limits guardLimits()
    {
        // As the console servers set them.
        LoginGuard::Limits limits;
        limits.spacing = milliseconds(1000);
        limits.failingShare = 0.5;
        limits.unitFailures = 16;
        return limits;
    }

    // The server's connections as the policy sees them (made again after any change).
    const std::vector<LP::Holder>& holders()
    {
        if (changed || seenAt != now) {
            held.clear();
            for (Client* c : placed) {
                const bool failing = c->standing != LP::Standing::in && guard.guessing(c->address, now);
                held.push_back(LP::Holder { c->id, c->address, c->standing, c->greetedAt, failing, c->heard });
            }
            changed = false;
            seenAt = now;
            ++generation;
        }
        return held;
    }
    std::vector<LP::Holder> held;
    std::map<std::pair<LP::Address, bool>, LP::Plan> memo;
    std::uint64_t memoOf = 0;
    std::uint64_t generation = 0;
    bool changed = true;
    Time seenAt;

    void close(Client& c, const char* why)
    {
        c.why = why;
        if (c.check)
            guard.end(c.check, false, now);
        c.waiter.reset();
        c.placed = false;
        c.closed = true;
        changed = true;
        placed.erase(std::find(placed.begin(), placed.end(), &c));
    }

    // The server's admission of a newcomer, as ConsoleAdmission does it: in, out or wait.
    enum class Admission { in, out, wait };
    Admission admission(Client& c)
    {
        const std::vector<LP::Holder>& all = holders();
        const LP::Newcomer newcomer = LP::newcomerFrom(guard, c.address, now);
        // While nothing changed, newcomers of addresses holding nothing get the same plan.
        const bool holding = std::any_of(all.begin(), all.end(), [&](const LP::Holder& h) { return h.address == c.address; });
        if (memoOf != generation)
            memo.clear();
        memoOf = generation;
        const auto key = std::make_pair(holding ? c.address : LP::Address(), newcomer.failing);
        auto found = memo.find(key);
        if (found == memo.end())
            found = memo.emplace(key, LP::placeFor(all, newcomer, limits, now)).first;
        const LP::Plan plan = found->second;
        if (plan.free)
            return Admission::in;
        for (const LP::Yield& yield : plan.order)
            for (Client* held : placed)
                if (held->id == yield.id
                    && (held->standing == LP::Standing::idle || (yield.queuedToo && held->standing == LP::Standing::queued))) {
                    close(*held, held->standing == LP::Standing::queued ? "gave way, its login waiting" : "gave way");
                    return Admission::in;
                }
        if (plan.waitForPlace && (now < c.connectedAt + placeWait || (plan.forLogins && now < c.connectedAt + loginTime)))
            return Admission::wait;
        return plan.roomLeft ? Admission::in : Admission::out;
    }

    void decide(Client& c)
    {
        const Admission result = admission(c);
        if (result == Admission::wait)
            return;
        c.waiting = false;
        waiting.erase(std::find(waiting.begin(), waiting.end(), &c));
        if (result == Admission::out) {
            c.closed = true;
            c.why = "refused";
            return;
        }
        c.placed = true;
        changed = true;
        c.id = nextId++;
        c.greetedAt = now;
        placed.push_back(&c);
        if (c.script.firstByte.count() >= 0)
            typed.emplace(now + c.script.firstByte, &c);
        for (const auto& login : c.script.logins)
            c.linesAt.push_back(now + login.first);
    }

    void placeWaiting()
    {
        // Known addresses first, failing ones last, each in the order they came.
        std::vector<std::pair<int, Client*>> order;
        for (std::size_t i = 0; i < waiting.size(); ++i) {
            Client* c = waiting[i];
            const int rank = guard.known(c->address) ? 0 : guard.guessing(c->address, now) ? 2 : 1;
            order.emplace_back(rank, c);
        }
        std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& entry : order)
            decide(*entry.second);
    }

    void connect(Client& c)
    {
        c.connectedAt = now;
        std::vector<LP::Address> sources;
        for (Client* w : waiting)
            sources.push_back(w->address);
        c.waiting = true;
        waiting.push_back(&c);
        decide(c);
        if (c.waiting) {
            const auto crowded = LP::crowdedOut(sources, c.address, limits.maxPending);
            if (crowded) {
                Client* out = waiting[*crowded];
                out->waiting = false;
                out->closed = true;
                out->why = "crowded out while waiting";
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(*crowded));
            }
        }
    }

    // A connection's lines: a login joins its address's line, waits for its turn, is checked,
    // answered.
    void serve(Client& c)
    {
        if (!c.placed)
            return;
        changed = true;
        if (c.standing == LP::Standing::arrived && now >= c.checkEnds) {
            const bool right = c.checkRight;
            guard.end(c.check, !right, now, checkCost, right);
            c.answeredAt = now;
            c.standing = right ? LP::Standing::in : LP::Standing::idle;
            if (right) {
                c.in = true;
                c.inAt = now;
            }
        }
        if (c.standing == LP::Standing::idle && c.nextLine < c.linesAt.size() && c.linesAt[c.nextLine] <= now) {
            ++c.nextLine;
            c.heard = true;
            c.waiter = std::make_unique<LoginGuard::Waiter>(guard, c.address);
            c.standing = LP::Standing::queued;
        }
        if (c.standing == LP::Standing::queued) {
            Time retry;
            c.check = c.waiter->begin(now, retry);
            if (c.check) {
                c.waiter.reset();
                c.checkRight = c.script.logins[c.nextLogin++].second;
                c.checkEnds = now + checkCost;
                c.standing = LP::Standing::arrived;
            }
        }
    }

    // Runs until `end`, or until `done` says so.
    template <typename Done>
    void run(Time end, Done done)
    {
        while (now < end && !done()) {
            now += tick;
            while (!typed.empty() && typed.begin()->first <= now) {
                typed.begin()->second->heard = true;
                changed = true;
                typed.erase(typed.begin());
            }
            for (Client* c : std::vector<Client*>(placed))
                serve(*c);
            for (const auto id : LP::expired(holders(), now, loginTime))
                for (Client* c : placed)
                    if (c->id == id) {
                        close(*c, "login time");
                        break;
                    }
            placeWaiting();
            bool anyGone = false;
            for (Client* c : live) {
                if (c->gone || c->waiting || (!c->placed && !c->closed))
                    continue;
                // A client leaves once done: its place is free.
                const bool done = c->closed
                    || (c->placed && c->script.resetAfter.count() >= 0 && now >= c->greetedAt + c->script.resetAfter)
                    || (c->placed && c->script.leaveAfter.count() >= 0 && c->nextLogin == c->script.logins.size()
                        && c->standing != LP::Standing::arrived && c->standing != LP::Standing::queued
                        && now >= (c->script.logins.empty() ? c->greetedAt : c->answeredAt) + c->script.leaveAfter);
                if (!done)
                    continue;
                if (c->placed)
                    close(*c, "left");
                c->gone = true;
                anyGone = true;
                if (c->kind == Kind::attacker)
                    reconnects.emplace(now + family.groups[c->group].again, c);
            }
            if (anyGone)
                live.erase(std::remove_if(live.begin(), live.end(), [](const Client* c) { return c->gone; }), live.end());
            while (!reconnects.empty() && reconnects.begin()->first <= now) {
                Client* old = reconnects.begin()->second;
                reconnects.erase(reconnects.begin());
                attacker(old->group, old->address);
            }
            for (std::size_t g = 0; g < family.groups.size(); ++g)
                if (family.groups[g].burstEvery.count() > 0 && now >= nextBurst[g]) {
                    nextBurst[g] = now + family.groups[g].burstEvery;
                    for (int i = 0; i < family.groups[g].at; ++i)
                        attacker(g, nextAttackerAddress(g));
                }
            while (!arrivals.empty() && arrivals.begin()->first <= now) {
                Client* c = arrivals.begin()->second;
                arrivals.erase(arrivals.begin());
                connect(*c);
            }
        }
    }

    LP::Address nextAttackerAddress(std::size_t g)
    {
        const Group& group = family.groups[g];
        return v4(0x0A000000u + (group.base << 16) + static_cast<std::uint32_t>(nextAddress[g]++ % group.addresses));
    }

    Client& add(Kind kind, const LP::Address& address, const Script& script, Time at)
    {
        clients.push_back(std::make_unique<Client>());
        Client& c = *clients.back();
        live.push_back(&c);
        c.kind = kind;
        c.address = address;
        c.script = script;
        arrivals.emplace(at, &c);
        return c;
    }

    void attacker(std::size_t g, const LP::Address& previous)
    {
        // One address's attackers stay at it; the others go on to the next address.
        const Group& group = family.groups[g];
        add(Kind::attacker, group.addresses == 1 ? previous : nextAttackerAddress(g), group.script, now).group = g;
    }

    const Family& family;
    std::mt19937 random;
    LoginGuard guard;
    LP::Limits limits;
    const Time start = LP::Clock::now();
    Time now = start;
    std::uint64_t nextId = 0;
    std::vector<std::uint64_t> nextAddress;
    std::vector<Time> nextBurst;
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<Client*> placed;
    // The clients that have not gone.
    std::vector<Client*> live;
    std::deque<Client*> waiting;
    // What comes when, in the order it was planned among things at one time.
    std::multimap<Time, Client*> arrivals;
    std::multimap<Time, Client*> typed;
    std::multimap<Time, Client*> reconnects;
};

Script login(milliseconds at, bool right = true, milliseconds leave = milliseconds(-1))
{
    Script script;
    script.logins = { { at, right } };
    script.leaveAfter = leave;
    return script;
}

Script silent(milliseconds stay)
{
    Script script;
    script.leaveAfter = stay;
    return script;
}

Script trickle()
{
    // A byte a second, never a line.
    Script script;
    script.firstByte = milliseconds(0);
    return script;
}

std::vector<Family> families()
{
    const auto guess = [](milliseconds at) { return login(at, false, milliseconds(0)); };
    Script reset = login(milliseconds(1), false);
    reset.resetAfter = milliseconds(2);
    const milliseconds none(0);
    return {
        { "nothing", {} },
        { "40 silent from 500 addresses", { { 40, 500, silent(milliseconds(700)), none } } },
        { "silent from 5,000 addresses, 16 every 0.5 s", { { 16, 5000, silent(milliseconds(2000)), milliseconds(60000), milliseconds(500) } } },
        { "one address, 40 idle at once", { { 40, 1, silent(milliseconds(60000)), none } }, false, none, false, false, true },
        { "one address, 128 idle at once, reopening", { { 128, 1, silent(milliseconds(1000)), none } }, false, none, false, false, true },
        { "one address, a byte a second", { { 40, 1, trickle(), none } }, false, none, false, false, true },
        { "one address guessing and resetting, beside silent ones from 5,000 addresses",
          { { 4, 1, reset, none }, { 8, 5000, silent(milliseconds(100)), none, none, 1 } }, true },
        { "one address guessing, beside 16 silent from 5,000 addresses every 0.5 s",
          { { 2, 1, guess(milliseconds(1)), none }, { 16, 5000, silent(milliseconds(2000)), milliseconds(60000), milliseconds(500), 1 } }, true },
        { "32 guessing from 300", { { 32, 300, guess(milliseconds(1)), none } } },
        { "128 guessing from 300", { { 128, 300, guess(milliseconds(1)), none } }, false, milliseconds(2500) },
        { "32 guessing from 5,000", { { 32, 5000, guess(milliseconds(1)), none } }, false, milliseconds(500) },
        { "128 guessing from 5,000", { { 128, 5000, guess(milliseconds(1)), none } }, false, milliseconds(2500), true },
        { "a guess a second from each of 16 addresses", { { 16, 16, guess(milliseconds(1)), milliseconds(1000) } }, true, none, false, true },
        { "guessers in step with the spacing, 8 from 40", { { 8, 40, guess(milliseconds(1000)), none } }, true, none, false, true },
        // Each address a guesser's, holding one connection or none.
        { "24 guessing from 24", { { 24, 24, guess(milliseconds(1)), none } }, false, none, true, true },
        { "32 guessing from 300 beside 16 silent from 500", { { 32, 300, guess(milliseconds(1)), none }, { 16, 500, silent(milliseconds(2000)), none, none, 1 } }, false, milliseconds(500) },
    };
}

// One user of each of `kinds` beside the family, from 3 s on (its attackers in full swing),
// each at a random moment of the next 2 s: what each gets, with its bound.
void runFamily(const Family& family, std::uint32_t seed, const std::vector<Kind>& kinds, std::ostringstream& failures)
{
    // Some users only beside some families.
    const auto beside = [&](Kind kind) {
        return std::find(kinds.begin(), kinds.end(), kind) != kinds.end() && (kind != Kind::nat || family.behind)
            && (kind != Kind::reader || family.readers);
    };
    if (std::none_of(kinds.begin(), kinds.end(), beside))
        return;
    Sim sim(family, seed);
    for (std::size_t g = 0; g < family.groups.size(); ++g)
        for (int i = 0; i < family.groups[g].at && family.groups[g].burstEvery.count() == 0; ++i)
            sim.attacker(g, sim.nextAttackerAddress(g));
    // A known user's address logged in before.
    const LP::Address knownAddress = v4(0xC0000001);
    {
        LoginGuard::Check check;
        Time retry;
        check = sim.guard.begin(knownAddress, sim.now, retry);
        sim.guard.end(check, false, sim.now, Sim::checkCost, true);
    }
    sim.run(sim.start + milliseconds(2000), [] { return false; });
    // Behind the address of the family's first guesser (or attacker).
    const LP::Address shared = v4(0x0A000000u);
    struct User {
        Kind kind;
        LP::Address address;
        Script script;
        milliseconds bound;
    };
    Script typo;
    typo.logins = { { milliseconds(1), false }, { milliseconds(1), true } };
    Script typist = login(milliseconds(3000));
    typist.firstByte = milliseconds(1);
    Script split = login(milliseconds(200));
    split.firstByte = milliseconds(1);
    const std::vector<User> users = {
        { Kind::fresh, v4(0xC0000101), login(milliseconds(1)), milliseconds(1000) },
        { Kind::known, knownAddress, login(milliseconds(1)), milliseconds(1000) },
        { Kind::typo, v4(0xC0000102), typo, milliseconds(2000) },
        { Kind::typist, v4(0xC0000103), typist, milliseconds(3000 + 1000) },
        { Kind::typistBeside, v4(0xC0000105), typist, milliseconds(3000 + 1000) },
        { Kind::reader, v4(0xC0000106), login(milliseconds(1500)), milliseconds(1500 + 1000) },
        { Kind::split, v4(0xC0000104), split, milliseconds(200 + 1000) },
        { Kind::nat, shared, login(milliseconds(1)), milliseconds(4000) },
    };
    std::vector<std::pair<Client*, milliseconds>> measured;
    for (const User& user : users) {
        if (!beside(user.kind))
            continue;
        const Time at = sim.now + milliseconds(sim.random() % 1000);
        // Its own handshake and check, no grace of the flood's connections.
        const bool graceless = family.overShare && (user.kind == Kind::fresh || user.kind == Kind::known);
        measured.emplace_back(&sim.add(user.kind, user.address, user.script, at),
                              graceless ? milliseconds(100) : user.bound + family.slower);
        // A connection of its address that stays silent (a neighbour behind the same NAT
        // address, a forgotten session), opened around the typist's.
        if (user.kind == Kind::typistBeside)
            sim.add(Kind::companion, user.address, silent(milliseconds(-1)), at - milliseconds(500) + milliseconds(sim.random() % 1500));
    }
    // Until every user is in, closed or past its bound.
    sim.run(sim.now + milliseconds(1000 + 5000), [&] {
        return std::all_of(measured.begin(), measured.end(), [&](const auto& entry) {
            const Client& c = *entry.first;
            return c.in || c.closed || (!family.unbounded && c.connectedAt != Time() && sim.now > c.connectedAt + entry.second);
        });
    });
    for (const auto& entry : measured) {
        const Client& c = *entry.first;
        const auto took = std::chrono::duration_cast<milliseconds>((c.in ? c.inAt : sim.now) - c.connectedAt);
        if (c.closed || (!family.unbounded && (!c.in || took > entry.second)))
            failures << family.what << ", seed " << seed << ": the " << name(c.kind) << " user "
                     << (c.closed ? std::string("was closed: ") + c.why : c.in ? "was late" : "never got in") << " after " << took.count()
                     << " ms (bound " << entry.second.count() << " ms)\n";
    }
}

}

// Every user gets in within its bound and is never closed, beside every family of attackers,
// over many seeds.
void runFamilies(const std::vector<Kind>& kinds)
{
    std::ostringstream failures;
    for (const Family& family : families()) {
        // The floods of 128 connections, the slowest to simulate, on one seed.
        const bool large = std::string(family.what).find("128") != std::string::npos;
        for (std::uint32_t seed = 1; seed <= (large ? 1u : 2u); ++seed)
            runFamily(family, seed, kinds, failures);
    }
    EXPECT_EQ("", failures.str());
}

TEST(LoginPlacesTest, UsersGetInBesideEveryFlood)
{
    runFamilies({ Kind::fresh, Kind::known, Kind::typo, Kind::typist, Kind::split, Kind::nat });
}

// A typist with a silent connection of its own address beside it (a neighbour behind the same
// NAT address, a forgotten session) is not closed for that connection, which has sent
// nothing. Apart from the other users: the two connections more change what they get.
TEST(LoginPlacesTest, ATypistBesideASilentConnectionOfItsAddressGetsIn)
{
    runFamilies({ Kind::typistBeside });
}

// A user who reads the greeting 1.5 s before typing is silent past its grace, as a silent
// attacker is, and gives way to fresh newcomers; but a guesser's newcomer, holding no more
// than the user's address would, closes it never. Alone beside guessers, so that no other
// user's newcomer comes.
TEST(LoginPlacesTest, AUserReadingTheGreetingGivesWayToNoGuesser)
{
    runFamilies({ Kind::reader });
}

// The cases that found the faults of the address order: a user of a low address that came
// after silent connections of higher ones is not the one closed; two connections alike
// that came at one time go in the order they came.
TEST(LoginPlacesTest, TheOldestGoesFirstWhateverTheAddresses)
{
    const auto t0 = LP::Clock::now();
    LP::Limits limits;
    limits.maxPending = 3;
    std::vector<LP::Holder> holders = {
        { 0, v4(0x7F010001), LP::Standing::idle, t0 },
        { 1, v4(0x7F000005), LP::Standing::idle, t0 + milliseconds(10) },
        { 2, v4(0x7F010002), LP::Standing::idle, t0 + milliseconds(20) },
    };
    const auto later = t0 + std::chrono::seconds(1);
    LP::Plan plan = LP::placeFor(holders, LP::Newcomer { v4(0x7F010003), false }, limits, later);
    ASSERT_FALSE(plan.order.empty());
    EXPECT_EQ(0u, plan.order.front().id);
    holders[1].openedAt = t0;
    plan = LP::placeFor(holders, LP::Newcomer { v4(0x7F010003), false }, limits, later);
    ASSERT_FALSE(plan.order.empty());
    EXPECT_EQ(0u, plan.order.front().id);
}
