// The console language against a small live unit: command lines and their exact replies,
// paths, values, subscriptions, locks across two consoles, block transfers, pause and play,
// login and command scripts.
#include "framework/config/Security.h"
#include "framework/console/Console.h"
#include "framework/console/ConsoleCallback.h"
#include "framework/objects/SVBase.h"
#include "framework/storage/Storage.h"
#include "tests/framework/console/ConsoleTree.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace Vorn;

namespace {

struct Exchange {
    const char* line;
    const char* reply;
};

struct ConsoleTest : ::testing::Test {
    ConsoleTest()
    {
        console.addInterface(&tree.remoteIface());
        tree.iface().enableValidation(true);
    }

    // Runs the lines in order on one console and compares every reply.
    void run(Console& c, std::initializer_list<Exchange> exchanges)
    {
        for (const Exchange& e : exchanges)
            EXPECT_EQ(std::string(e.reply), std::string(c.parseCommand(e.line))) << "line: " << e.line;
    }
    void run(std::initializer_list<Exchange> exchanges) { run(console, exchanges); }

    std::vector<std::string> queued(Console& c)
    {
        std::vector<std::string> texts;
        ZynString text;
        while (c.getResponse(text))
            texts.push_back(text);
        return texts;
    }

    SVBase& sv(ZynObject* object, unsigned short id) { return *object->findSV(id, Admin); }

    consoletest::ConsoleTree tree;
    Console console { &tree.iface(), true };
};

std::vector<std::string> tokens(const std::string& line)
{
    const ZynString text(line);
    std::vector<ConsoleString> found;
    Console::tokenise(text, found);
    std::vector<std::string> out;
    for (const ConsoleString& token : found)
        out.push_back(token.str());
    return out;
}

std::vector<std::string> segments(const std::string& path)
{
    const ZynString text(path);
    std::vector<ConsoleString> found;
    Console::tokenisePath(ConsoleString(&text, 0, static_cast<unsigned int>(text.size())), found);
    std::vector<std::string> out;
    for (const ConsoleString& segment : found)
        out.push_back(segment.str());
    return out;
}

}

TEST(ConsoleTokens, LinesAndPaths)
{
    using V = std::vector<std::string>;
    EXPECT_EQ((V { "a b", "c\"d" }), tokens("\"a b\" 'c\"d'\n"));
    EXPECT_EQ((V { "a b", "c", "d" }), tokens("\"a b\" 'c'd'\n"));
    EXPECT_EQ((V { "x", "y" }), tokens("x \t\r\x0b\x0c\x07\x08 y"));
    EXPECT_EQ((V { "a", "b c", "d" }), tokens("a\"b c\"d"));
    EXPECT_EQ((V { "keep" }), tokens("keep \"open"));
    EXPECT_EQ((V { "", "it's" }), tokens("'' \"it's\""));
    EXPECT_EQ((V { "one" }), tokens("one\ntwo"));
    EXPECT_EQ(V {}, tokens(" \t "));
    EXPECT_EQ((V { "\x01\x80" }), tokens("\x01\x80"));

    EXPECT_EQ((V { "\\\\", "A", "B" }), segments("\\\\A\\B"));
    EXPECT_EQ((V { "A", "B" }), segments("A\\B\\"));
    EXPECT_EQ((V { "A", "", "B" }), segments("A\\\\B"));
    EXPECT_EQ((V { "", "A" }), segments("\\A"));
    EXPECT_EQ((V { "\\\\" }), segments("\\\\"));
    EXPECT_EQ(V {}, segments(""));
}

TEST_F(ConsoleTest, WalksListsAndPathErrors)
{
    run({
        { "\n", "\n" },
        { "  \t\n", "\n" },
        { "frobnicate x\n", "\n" },
        { "subr x\n", "\n" },
        { "ls\n", "ls \"\\\\\"\n\tNode : \n\tMain : \nendls\n" },
        { "lc Main\n", "lc \"\\\\Main\"\n\tStrip\n\tSV\n\tAT\n\tDA\nendlc\n" },
        { "cd Main\\Strip\\nope\n", "error \"Main\\Strip\\nope\"\n" },
        // The walk stopped at the last element it reached.
        { "cd\n", "\n" },
        { "ls\n", "ls \"\\\\Main\\Strip\"\n\t.. : \n\tEQ : \n\tSV : \n\tAT : \n\tDA : \nendls\n" },
        { "get SV\\Nope\n", "error \"SV\\Nope\"\n" },
        { "ls SV\n", "ls \"\\\\Main\\Strip\\SV\"\n\t.. : \n\tGain : -6.0dB\n\tMute : Off\n\tFreq : 1kHz\n\tMeter : "
                     "0\n\tCount : 5\n\t* : \nendls\n" },
        { "ls SV\\Gain\n", "ls \"\\\\Main\\Strip\\SV\\Gain\"\n\t.. : \n\t$ : -6.0dB\n\tf : -6\n\t% : 85.4545%\n\tr : "
                           "-6\n\t* : -6.0dB -6 85.4545% -6\n\tMin : -100.0dB\n\tMax : 10.0dB\n\tSensor : "
                           "false\n\tEnabled : true\n\tType : Float32\n\tAT : \n\tEN : \nendls\n" },
        { "lc SV\\Gain\\$\n", "lc \"\\\\Main\\Strip\\SV\\Gain\\$\"\nendlc\n" },
        { "ls SV\\Mute\\EN\n", "ls \"\\\\Main\\Strip\\SV\\Mute\\EN\"\n\t.. : \n\tOff : 0\n\tOn : 1\nendls\n" },
        { "ls SV\\Gain\\AT\n", "ls \"\\\\Main\\Strip\\SV\\Gain\\AT\"\n\t.. : \n\tMin : -100\n\tMax : "
                               "10\n\tInstance_Name : Gain\n\tFlags : 0\n\tDefault : -6\n\tInstance_Flags : 7\nendls\n" },
        { "ls DA\\Level\n", "ls \"\\\\Main\\Strip\\DA\\Level\"\n\tlevel : 0\n\ttaps : [1][8]\n\tbands : "
                            "[8][1]\n\tmatrix : [4][2]\n\tlock : 0\nendls\n" },
        { "lc DA\\Level\\bands\n", "lc \"\\\\Main\\Strip\\DA\\Level\\bands\"\n\t[0]\n\t[1]\n\t[2]\n\t[3]\n\t[4]\n\t["
                                   "5]\n\t[6]\n\t[7]\nendlc\n" },
        { "ls DA\\Level\\level\n", "ls \"\\\\Main\\Strip\\DA\\Level\\level\"\n\t : 0\nendls\n" },
        { "ls DA\\Level\\matrix\n", "ls \"\\\\Main\\Strip\\DA\\Level\\matrix\"\n\t[0]{0} : 2\n\t[1]{0} : 2\n\t[2]{0} : "
                                    "2\n\t[3]{0} : 2\n\t[0]{1} : 2\n\t[1]{1} : 2\n\t[2]{1} : 2\n\t[3]{1} : 2\nendls\n" },
        // Names that are none of a block's parameters, and anything below a parameter, add nothing.
        { "cd DA\\Level\\nothing\\taps\\x\\y\n", "cd \"\\\\Main\\Strip\\DA\\Level\\taps\"\n" },
        { "cd ..\\..\\..\\AT\n", "cd \"\\\\Main\\Strip\\AT\"\n" },
        { "ls\n", "ls \"\\\\Main\\Strip\\AT\"\n\t.. : \n\tClass_Name : Strip\n\tInstance_Name : Strip\n\tFlags : "
                  "0\n\tChannels : 2\n\tLabel : desk\nendls\n" },
        { "cd \\\\\n", "cd \"\\\\\"\n" },
        { "cd ..\n", "cd \"\\\\\"\n" },
        { "ls Main\\Strip\\SV\\*\n", "ls \"\\\\Main\\Strip\\SV\\*\"\n\t.. : \n\t$ : \n\tf : \n\t% : \n\tr : \n\t* : "
                                     "\nendls\n" },
        { "ls Main\\Strip\\DA\\Nope\n", "error \"Main\\Strip\\DA\\Nope\"\n" },
        { "ls Nope\n", "error \"Nope\"\n" },
        { "ls Main\\Strip\\SV\\Gain\\type\n", "error \"Main\\Strip\\SV\\Gain\\type\"\n" },
        { "ls Main\\Strip\\SV\\Mute\\EN\\Off\n", "error \"Main\\Strip\\SV\\Mute\\EN\\Off\"\n" },
        { "ls Main\\Strip\\SV\\Gain\\AT\\min\n", "error \"Main\\Strip\\SV\\Gain\\AT\\min\"\n" },
        { "ls Main\\Strip\\AT\\Nope\n", "error \"Main\\Strip\\AT\\Nope\"\n" },
        { "ls Main\\Strip\\SV\\*\\x\n", "error \"Main\\Strip\\SV\\*\\x\"\n" },
        { "ls Main\\Strip\\SV\\\\Gain\n", "error \"Main\\Strip\\SV\\\\Gain\"\n" },
        // Numbers mode lists ids and refuses names, but keeps the fixed words.
        { "mode numbers\n", "mode numbers\n" },
        { "ls\n", "ls \"\\\\\"\n\t0 : \n\t1 : \nendls\n" },
        { "cd 1\n", "error \"1\"\n" },
        { "mode strings\n", "mode strings\n" },
        { "cd Main\\Strip\n", "cd \"\\\\Main\\Strip\"\n" },
        { "mode numbers\n", "mode numbers\n" },
        { "ls\n", "ls \"\\\\Main\\Strip\"\n\t.. : \n\t21 : \n\tSV : \n\tAT : \n\tDA : \nendls\n" },
        { "ls SV\n", "ls \"\\\\Main\\Strip\\SV\"\n\t.. : \n\t1 : -6.0dB\n\t2 : Off\n\t3 : 1kHz\n\t4 : 0\n\t5 : 5\n\t* : "
                     "\nendls\n" },
        { "get SV\\Gain\n", "error \"SV\\Gain\"\n" },
        { "ls SV\\*\n", "ls \"\\\\Main\\Strip\\SV\\*\"\n\t.. : \n\t$ : \n\tf : \n\t% : \n\tr : \n\t* : \nendls\n" },
        { "mode\n", "error unknown mode\n" },
        { "mode Numbers\n", "error unknown mode\n" },
        { "mode strings\n", "mode strings\n" },
    });
}

TEST_F(ConsoleTest, ReadsSetsAndBumpsValues)
{
    run({
        { "cd Main\\Strip\\SV\n", "cd \"\\\\Main\\Strip\\SV\"\n" },
        { "get Gain\n", "get \"\\\\Main\\Strip\\SV\\Gain\" \"-6.0dB\"\n" },
        // A format argument replaces every flag: one decimal, no unit.
        { "get Gain .1f\n", "get \"\\\\Main\\Strip\\SV\\Gain\" \"-6.0\"\n" },
        { "get Gain\\*\n", "get \"\\\\Main\\Strip\\SV\\Gain\\*\" \"-6.0dB\" \"-6\" \"85.454545%\" \"-6\"\n" },
        { "get Gain\\step\n", "get \"\\\\Main\\Strip\\SV\\Gain\\step\" \"\"\n" },
        { "get Gain\\Type\n", "get \"\\\\Main\\Strip\\SV\\Gain\\Type\" \"Float32\"\n" },
        { "get Count\\Type\n", "get \"\\\\Main\\Strip\\SV\\Count\\Type\" \"UWord\"\n" },
        { "get Gain\\Min\n", "get \"\\\\Main\\Strip\\SV\\Gain\\Min\" \"-100.0dB\"\n" },
        { "get Meter\\Sensor\n", "get \"\\\\Main\\Strip\\SV\\Meter\\Sensor\" \"true\"\n" },
        { "get Gain\\AT\\Default\n", "get \"\\\\Main\\Strip\\SV\\Gain\\AT\\\" -6\n" },
        { "get\n", "\n" },
        { "set Gain -3 ignored\n", "setr \"\\\\Main\\Strip\\SV\\Gain\" \"-3.0dB\"\n" },
        { "set Gain\\% 25\n", "setr \"\\\\Main\\Strip\\SV\\Gain\\%\" \"25%\"\n" },
        { "bump Gain\\f -3\n", "bumpr \"\\\\Main\\Strip\\SV\\Gain\\f\" \"-75.5\"\n" },
        { "set Gain\\r -10\n", "setr \"\\\\Main\\Strip\\SV\\Gain\\r\" \"-10\"\n" },
        { "bump Gain 1\n", "bumpr \"\\\\Main\\Strip\\SV\\Gain\" \"-9.0dB\"\n" },
        { "get Gain\n", "get \"\\\\Main\\Strip\\SV\\Gain\" \"-9.0dB\"\n" },
        { "set Gain\\Max 5\n", "setr \"\\\\Main\\Strip\\SV\\Gain\\Max\" \"5.0dB\"\n" },
        { "set Gain\\AT\\Default 2\n", "setr \"\\\\Main\\Strip\\SV\\Gain\\AT\\\" 2\n" },
        { "set Count\\step 2\n", "setr \"\\\\Main\\Strip\\SV\\Count\\step\"\n" },
        { "set Count\\Type 9\n", "setr \"\\\\Main\\Strip\\SV\\Count\\Type\"\n" },
        { "set Count\\* 9\n", "setr \"\\\\Main\\Strip\\SV\\Count\\*\" \"7\" \"7\" \"7%\" \"7\"\n" },
        { "set Mute On\n", "setr \"\\\\Main\\Strip\\SV\\Mute\" \"On\"\n" },
        { "set Mute\\Enabled TRUE\n", "setr \"\\\\Main\\Strip\\SV\\Mute\\Enabled\" \"false\"\n" },
        { "set Mute\\Enabled true\n", "setr \"\\\\Main\\Strip\\SV\\Mute\\Enabled\" \"true\"\n" },
        // Setting something that is not a value answers without a value.
        { "set .. 3\n", "setr \"\\\\Main\\Strip\"\n" },
        { "set ..\\AT\\Label studio\n", "setr \"\\\\Main\\Strip\\AT\\Label\" \"studio\"\n" },
        { "get ..\\AT\\Label\n", "get \"\\\\Main\\Strip\\AT\\Label\" \"studio\"\n" },
        { "set Gain\n", "\n" },
    });
    EXPECT_EQ(7u, sv(tree.strip, 5).getValueAsZynValue(Admin, false).get<unsigned short>());
    EXPECT_EQ(ZynValue(5.0f), sv(tree.strip, 1).getAttributeAsZynValue(ZynString("Max")));
}

TEST_F(ConsoleTest, MultiDeviceRootsAndTheDeviceMap)
{
    console.setMultiDevice(true);
    run({
        { "ls\n", "ls \"\\\\\"\n\tthis : \n\tRemote : \nendls\n" },
        { "cd Node\n", "error \"Node\"\n" },
        { "lc this\n", "lc \"\\\\this\"\n\tNode\n\tMain\nendlc\n" },
        { "cd Remote\\Far\n", "cd \"\\\\Remote\\Far\"\n" },
        { "cd ..\\..\n", "cd \"\\\\\"\n" },
        { "cd ..\n", "cd \"\\\\\"\n" },
        { "get this\\Main\\Strip\\SV\\Mute\n", "get \"\\\\this\\Main\\Strip\\SV\\Mute\" \"Off\"\n" },
        { "cd Remote\\Far\n", "cd \"\\\\Remote\\Far\"\n" },
    });
    console.removeInterface(&tree.remoteIface());
    run({ { "ls\n", "error \n" }, { "cd \\\\\n", "cd \"\\\\\"\n" }, { "ls\n", "ls \"\\\\\"\n\tthis : \nendls\n" } });
    EXPECT_THROW(console.getInterface(2), VornException);
    console.removeInterface(&tree.iface());
    EXPECT_EQ(&tree.iface(), console.getInterface(1));
    console.setMultiDevice(false);
    run({ { "cd Main\n", "cd \"\\\\Main\"\n" } });
}

TEST_F(ConsoleTest, SubscriptionsDeliverTheirLines)
{
    Console other(&tree.iface(), true);
    run({
        { "cd Main\\Strip\\SV\n", "cd \"\\\\Main\\Strip\\SV\"\n" },
        { "sub Gain\n", "subr \"\\\\Main\\Strip\\SV\\Gain\" \"-6.0dB\"\n" },
        { "sub Gain .2f\n", "subr \"\\\\Main\\Strip\\SV\\Gain\" \"-6.00\"\n" },
        { "subt Count\\r\n", "subtr \"\\\\Main\\Strip\\SV\\Count\\r\" \"5\"\n" },
        { "sub *\n", "subr \"\\\\Main\\Strip\\SV\\*\" \n" },
        { "sub ..\\AT\\Label\n", "subr \"\\\\Main\\Strip\\AT\\Label\" \"desk\"\n" },
        { "subs\n", "\tsub \\\\Main\\Strip\\SV\\*\n\tsub \\\\Main\\Strip\\AT\\Label\n\tsub "
                    "\\\\Main\\Strip\\SV\\Gain\n\tsubr \\\\Main\\Strip\\SV\\Count\\r\nendsubs\n" },
    });
    other.parseCommand("set Main\\Strip\\SV\\Gain -3\n");
    other.parseCommand("set Main\\Strip\\SV\\Gain -3\n"); // unchanged: no line
    EXPECT_EQ((std::vector<std::string> { "set \"\\\\Main\\Strip\\SV\\Gain\" \"-3.0dB\"\n",
                  "set \"\\\\Main\\Strip\\SV\\Gain\" \"-3.0dB\"\n" }),
        queued(console));

    // Throttled: the first change goes out, later ones wait for the acknowledgement and only
    // the newest survives.
    for (const char* value : { "6", "7", "8" })
        other.parseCommand(ZynString("set Main\\Strip\\SV\\Count ") + value + "\n");
    std::vector<std::string> lines = queued(console);
    // Three lines of the all-state-variables subscription, one of the throttled one.
    ASSERT_EQ(4u, lines.size());
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), "set \"\\\\Main\\Strip\\SV\\Count\\r\" \"6\"\n"));
    run({ { "setr Count\\r\n", "" } });
    EXPECT_EQ((std::vector<std::string> { "set \"\\\\Main\\Strip\\SV\\Count\\r\" \"8\"\n" }), queued(console));
    run({ { "setr Count\\r\n", "" } });
    other.parseCommand("set Main\\Strip\\SV\\Count 9\n");
    lines = queued(console);
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ("set \"\\\\Main\\Strip\\SV\\Count\\r\" \"9\"\n", lines[1]);
    EXPECT_EQ("set \"\\\\Main\\Strip\\SV\\Count\" \"9\"\n", lines[0]);

    // The all-state-variables subscription names the state variable; the attribute its path.
    other.parseCommand("set Main\\Strip\\SV\\Mute On\n");
    other.parseCommand("set Main\\Strip\\AT\\Label studio\n");
    EXPECT_EQ((std::vector<std::string> { "set \"\\\\Main\\Strip\\SV\\Mute\" \"On\"\n",
                  "set \"\\\\Main\\Strip\\AT\\Label\" \"studio\"\n" }),
        queued(console));
    // Enabling and disabling reach a state-variable subscription at once.
    other.parseCommand("set Main\\Strip\\SV\\Gain\\Enabled false\n");
    EXPECT_EQ((std::vector<std::string> { "set \"\\\\Main\\Strip\\SV\\Gain\\Enabled\" \"false\"\n" }),
        queued(console));

    run({
        { "unsub Gain\n", "unsubr \"\\\\Main\\Strip\\SV\\Gain\"\n" },
        { "unsub Gain\n", "unsubr \"\\\\Main\\Strip\\SV\\Gain\"\n" },
        { "setr Nope\n", "error SV not found\n" },
        { "unsub Nope\n", "error \"Nope\"\n" },
    });
    EXPECT_EQ("bye", std::string(console.parseCommand("exit\n")));
    EXPECT_FALSE(console.isRunning());
    other.parseCommand("set Main\\Strip\\SV\\Count 1\n");
    EXPECT_TRUE(queued(console).empty());
    run({ { "subs\n", "endsubs\n" }, { "ls\n", "ls \"\\\\Main\\Strip\\SV\"\n\t.. : \n\tGain : -3.0dB\n\tMute : "
                                               "On\n\tFreq : 1kHz\n\tMeter : 0\n\tCount : 1\n\t* : \nendls\n" } });
}

TEST_F(ConsoleTest, AsyncGetReportsOnceAndRemovalSendsUnsub)
{
    run({
        { "cd Main\\Strip\n", "cd \"\\\\Main\\Strip\"\n" },
        { "asyncget SV\\Meter\n", "" },
        { "asyncget SV\\Meter\n", "" },
        { "asyncget SV\\Nope\n", "error \"SV\\Nope\"\n" },
        { "subs\n", "\tasyncget \\\\Main\\Strip\\SV\\Meter\nendsubs\n" },
    });
    sv(tree.strip, 4).setValueFromUnits(0.5, Admin, true);
    sv(tree.strip, 4).setValueFromUnits(0.25, Admin, true);
    EXPECT_EQ((std::vector<std::string> { "get \"\\\\Main\\Strip\\SV\\Meter\" \"0.5\"\n" }), queued(console));
    run({ { "subs\n", "endsubs\n" }, { "sub EQ\\SV\\Band\n", "subr \"\\\\Main\\Strip\\EQ\\SV\\Band\" \"0.0dB\"\n" },
        { "lock EQ\\SV\\Band\n", "lock \\\\Main\\Strip\\EQ\\SV\\Band\n" } });

    // The object goes: the subscription is reported, the lock dropped silently.
    tree.strip->removeChildPO(21);
    EXPECT_EQ((std::vector<std::string> { "unsub \"\\\\Main\\Strip\\EQ\\SV\\Band\"\n" }), queued(console));
    run({ { "subs\n", "endsubs\n" }, { "locks\n", "endlocks\n" } });
}

TEST_F(ConsoleTest, LocksHoldAcrossTwoConsoles)
{
    Console other(&tree.iface(), true);
    run({
        { "cd Main\\Strip\\SV\n", "cd \"\\\\Main\\Strip\\SV\"\n" },
        { "lock Gain\n", "lock \\\\Main\\Strip\\SV\\Gain\n" },
        { "lock Gain\n", "error lock \\\\Main\\Strip\\SV\\Gain\n" },
        { "lock ..\n", "error lock \\\\Main\\Strip\n" },
        { "locks\n", "\t\\\\Main\\Strip\\SV\\Gain\nendlocks\n" },
    });
    run(other, {
                   { "lock Main\\Strip\\SV\\Gain\n", "error lock \\\\Main\\Strip\\SV\\Gain\n" },
                   { "set Main\\Strip\\SV\\Gain 3\n", "setr \"\\\\Main\\Strip\\SV\\Gain\" \"-6.0dB\"\n" },
                   { "locks\n", "endlocks\n" },
               });
    run({ { "set Gain 3\n", "setr \"\\\\Main\\Strip\\SV\\Gain\" \"3.0dB\"\n" } });
    // Another origin is held off too.
    sv(tree.strip, 1).setValueFromUnits(9, Admin, true);
    EXPECT_FLOAT_EQ(3.0f, sv(tree.strip, 1).getValueAsZynValue(Admin, false).get<float>());
    // A sensor is not held.
    run({ { "lock Meter\n", "lock \\\\Main\\Strip\\SV\\Meter\n" } });
    sv(tree.strip, 4).setValueFromUnits(0.5, Admin, true);
    EXPECT_FLOAT_EQ(0.5f, sv(tree.strip, 4).getValueAsZynValue(Admin, false).get<float>());

    run({ { "unlock gain\n", "error \"gain\"\n" }, { "unlock Gain\n", "unlock \"\\\\Main\\Strip\\SV\\Gain\"\n" } });
    run(other, { { "set Main\\Strip\\SV\\Gain 4\n", "setr \"\\\\Main\\Strip\\SV\\Gain\" \"4.0dB\"\n" } });

    // "exit" drops the console's locks.
    run({ { "lock Count\n", "lock \\\\Main\\Strip\\SV\\Count\n" }, { "exit\n", "bye" } });
    run(other, { { "set Main\\Strip\\SV\\Count 9\n", "setr \"\\\\Main\\Strip\\SV\\Count\" \"9\"\n" } });

    ConsoleLock lock(other, 3, false, "path");
    EXPECT_EQ(ZynString("Console lock path"), lock.toString());
}

TEST_F(ConsoleTest, PauseQueuesAndPlayReplays)
{
    run({
        { "pause\n", "paused\n" },
        { "get Main\\Strip\\SV\\Mute\n", "" },
        { "set Main\\Strip\\SV\\Mute On\n", "" },
        { "exit\n", "" },
        { "\n", "\n" },
        { "play\n", "get \"\\\\Main\\Strip\\SV\\Mute\" \"Off\"\nsetr \"\\\\Main\\Strip\\SV\\Mute\" \"On\"\nbye\n" },
        { "play\n", "\n" },
    });
    EXPECT_FALSE(console.isRunning());
}

TEST_F(ConsoleTest, LoginActsAsTheUser)
{
    SecurityManager security;
    tree.addReader(security);
    run({ { "connect op secret\n", "error security is not enabled\n" }, { "connect op\n", "error user name and password required\n" } });
    console.enableSecurity(&security);
    EXPECT_EQ(0, console.getUserId());
    run({
        { "get Main\\Strip\\SV\\Mute\n", "error \"Main\\Strip\\SV\\Mute\"\n" },
        { "pause\n", "error pause needs the administrator\n" },
        { "connect op wrong\n", "error could not connect as op\n" },
        { "connect op secret\n", "connect logged in as op\n" },
        { "get Main\\Strip\\SV\\Mute\n", "get \"\\\\Main\\Strip\\SV\\Mute\" \"Off\"\n" },
        { "get Main\\Strip\\SV\\Mute\\*\n", "get \"\\\\Main\\Strip\\SV\\Mute\\*\" \"Off\" \"0\" \"0%\" \"0\"\n" },
        // Reading is allowed, setting and locking are not, neither through a view nor "Enabled".
        { "set Main\\Strip\\SV\\Mute On\n", "error \"Main\\Strip\\SV\\Mute\"\n" },
        { "set Main\\Strip\\SV\\Mute\\Enabled false\n", "error \"Main\\Strip\\SV\\Mute\\Enabled\"\n" },
        { "set Main\\Strip\\SV\\Count\\step 2\n", "error \"Main\\Strip\\SV\\Count\\step\"\n" },
        { "lock Main\\Strip\\SV\\Mute\n", "error lock \\\\Main\\Strip\\SV\\Mute\n" },
        { "ls Main\\Strip\n", "ls \"\\\\Main\\Strip\"\n\t.. : \n\tSV : \n\tAT : \n\tDA : \nendls\n" },
        { "connect nobody x\n", "error could not connect as nobody\n" },
        { "get Main\\Strip\\SV\\Mute\n", "error \"Main\\Strip\\SV\\Mute\"\n" },
    });
    EXPECT_EQ(0, console.getUserId());
    EXPECT_TRUE(sv(tree.strip, 5).isEnabled());
    console.enableSecurity(nullptr);
}

// A subscription or asynchronous get the console's user may not attach (the path was entered
// by a user who could see it) is refused and leaves no record: made later by a user who may,
// the subscription reports.
TEST_F(ConsoleTest, ARefusedSubscriptionLeavesNoRecord)
{
    SecurityManager security;
    tree.addReader(security);
    console.enableSecurity(&security);
    run({
        { "connect op secret\n", "connect logged in as op\n" },
        { "cd Main\\Strip\\SV\n", "cd \"\\\\Main\\Strip\\SV\"\n" },
        { "connect nobody x\n", "error could not connect as nobody\n" },
        { "sub *\n", "error \"*\"\n" },
        { "asyncget Meter\n", "error \"Meter\"\n" },
        { "subs\n", "endsubs\n" },
        { "connect op secret\n", "connect logged in as op\n" },
        { "sub *\n", "subr \"\\\\Main\\Strip\\SV\\*\" \n" },
    });
    Console other(&tree.iface(), true);
    other.parseCommand("set Main\\Strip\\SV\\Mute On\n");
    EXPECT_EQ((std::vector<std::string> { "set \"\\\\Main\\Strip\\SV\\Mute\" \"On\"\n" }), queued(console));
    console.enableSecurity(nullptr);
}

TEST_F(ConsoleTest, BlockTransfers)
{
    StorageManager storage;
    MemDataBlockProvider store;
    storage.addDataProvider("Mem", &store);
    run({ { "read Mem\\a\n", "error storage is not enabled\n" }, { "write\n", "error storage is not enabled\n" } });
    console.enableStorage(&storage);
    run({
        { "read\n", "error provider name required\n" },
        { "write Mem\\a\n", "error resource name and length required\n" },
        { "read Nope\\a\n", "error Data provider does not exist : Nope\n" },
        { "read Mem\\missing\n", "error Resource not found\n" },
        { "write Mem\\a 5\n", "writer OK\n" },
        { "ab\n", "" },
        // Data lines are written whole, also beyond the announced length.
        { "cdefg\n", "writer Received\n" },
        { "read Mem\\a\n", "readr Mem\\a 9\n" },
        { "anything\n", "ab\ncdefg\n" },
        { "write Mem\\a 0\n", "writer Deleted\n" },
        { "\n", "\n" },
        { "read Mem\\a\n", "error Resource not found\n" },
        // Nothing to delete, or the whole store: not deleted, and not said to be.
        { "write Mem\\ 0\n", "error could not write to block\n" },
    });
    struct KeepingStore : MemDataBlockProvider {
        void deleteDataBlock(const std::string&) override {}
    } keeping;
    keeping.setBlockFromString("kept", "old");
    storage.addDataProvider("Keep", &keeping);
    run({ { "write Keep\\kept 0\n", "error could not write to block\n" },
          { "read Keep\\kept\n", "readr Keep\\kept 3\n" },
          { "\n", "old" } });
    // A setting whose listener writes its default back when it is deleted: deleted all the
    // same, and said to be.
    struct Defaults : StorageListener {
        MemDataBlockProvider* store = nullptr;
        void onBlockDelete(const std::string& name) override { store->setBlockFromString(name, "default"); }
    } defaults;
    MemDataBlockProvider settings;
    defaults.store = &settings;
    settings.setBlockFromString("login", "mine");
    settings.addListener(&defaults);
    storage.addDataProvider("Set", &settings);
    run({ { "write Set\\login 0\n", "writer Deleted\n" },
          { "read Set\\login\n", "readr Set\\login 7\n" },
          { "\n", "default" } });
    settings.removeListener(&defaults);
    std::string big(2500, 'x');
    big[1999] = 'y';
    store.setBlockFromString("big", big);
    EXPECT_EQ(ZynString("readr Mem\\big 2500\n"), console.parseCommand("read Mem\\big\n"));
    EXPECT_EQ(1000u, console.parseCommand("get x\n").size());
    EXPECT_EQ(std::string(999, 'x') + "y", std::string(console.parseCommand("\n")));
    EXPECT_EQ(std::string(500, 'x'), std::string(console.parseCommand("\n")));
    EXPECT_EQ(0u, console.getReadRemaining());
    // A block is sent as it is stored, a text without a line end too; an empty block
    // transfers nothing, and the next line is a command of its own.
    store.setBlockFromString("empty", "");
    store.setBlockFromString("name", std::string(1000, 'n'));
    run({ { "read Mem\\empty\n", "readr Mem\\empty 0\n" },
          { "write Mem\\empty 3\n", "writer OK\n" },
          { "on\n", "writer Received\n" },
          { "read Mem\\name\n", "readr Mem\\name 1000\n" } });
    EXPECT_EQ(std::string(1000, 'n'), std::string(console.parseCommand("\n")));
    run({ { "lc Main\n", "lc \"\\\\Main\"\n\tStrip\n\tSV\n\tAT\n\tDA\nendlc\n" } });
    std::string written;
    store.getBlockAsString("empty", written);
    EXPECT_EQ("on\n", written);

    // With security on, transfers need a user, and only the administrator names odd blocks.
    SecurityManager security;
    security.addUser(User("op", "secret"));
    console.enableSecurity(&security);
    run({
        { "read Mem\\big\n", "error could not read from block\n" },
        { "connect op secret\n", "connect logged in as op\n" },
        { "write Mem\\../x 1\n", "error could not write to block\n" },
        { "write Mem\\* 1\n", "error could not write to block\n" },
        { "read Mem\n", "error could not read from block\n" },
        { "read Mem\\big\n", "readr Mem\\big 2500\n" },
    });
    console.enableSecurity(nullptr);
}

TEST_F(ConsoleTest, HelpAndIgnoredWords)
{
    const std::string help = console.parseCommand("?\n");
    EXPECT_EQ(0u, help.find("\texit  : Exit console\n\tls    : List children. Names and values\n"));
    EXPECT_NE(std::string::npos, help.find("\tunlock  : Unlock an SV\n\tlocks  : Display SV locks\n"));
    EXPECT_EQ(help.size() - 27, help.find("\tconnect : user login\nend?\n"));
    for (const char* word : { "subtr", "unsubr", "readr", "writer", "setr" })
        EXPECT_EQ(ZynString("\n"), console.parseCommand(ZynString(word) + "\n")) << word;
}

TEST_F(ConsoleTest, ScriptsRunEveryLineAndKeepThePlace)
{
    StorageManager storage;
    MemDataBlockProvider store;
    storage.addDataProvider("Mem", &store);
    console.enableStorage(&storage);
    run({ { "cd Main\n", "cd \"\\\\Main\"\n" } });
    console.parseCommands("set SV\\Count 9\ncd ..\nwrite Mem\\s 3\nab\nsub Strip\\SV\\Mute", "Strip");
    std::string text;
    EXPECT_TRUE(store.getBlockAsString("s", text));
    EXPECT_EQ("ab\n", text);
    EXPECT_EQ(9u, sv(tree.strip, 5).getValueAsZynValue(Admin, false).get<unsigned short>());
    run({ { "subs\n", "\tsub \\\\Main\\Strip\\SV\\Mute\nendsubs\n" }, { "cd\n", "\n" }, { "lc\n", "lc \"\\\\Main\"\n\tStrip\n\tSV\n\tAT\n\tDA\nendlc\n" } });

    tree.root.write("/tmp/script.txt", "set SV\\Count 3\n");
    console.parseFile("/tmp/script.txt", "Strip ignored");
    EXPECT_EQ(3u, sv(tree.strip, 5).getValueAsZynValue(Admin, false).get<unsigned short>());
    testing::internal::CaptureStdout();
    EXPECT_THROW(console.parseFile("/tmp/none.txt", ""), ZynStreamReadException);
    EXPECT_EQ(0u, testing::internal::GetCapturedStdout().find("Can't open file for input /tmp/none.txt "));
    run({ { "cd\n", "\n" }, { "get ..\\Main\\Strip\\SV\\Count\n", "get \"\\\\Main\\Strip\\SV\\Count\" \"3\"\n" } });
}

TEST_F(ConsoleTest, ExtensionsSeeLinesFirst)
{
    struct Echo : ConsoleExtension {
        bool handleLine(Console*, const ZynString& line, ZynString& reply) override
        {
            if (line.rfind("x", 0) != 0)
                return false;
            reply = "echo " + line;
            return true;
        }
    };
    auto echo = std::make_unique<Echo>();
    console.addExtension(echo.get());
    console.addExtension(echo.get());
    EXPECT_EQ(1u, echo->consoles.size());
    run({ { "x1\n", "echo x1\n" }, { "exit\n", "bye" } });
    echo.reset();
    run({ { "x1\n", "\n" } });
}

TEST_F(ConsoleTest, NewConsoleStartsAsAdministratorAtItsDevice)
{
    Console fresh(&tree.iface(), false);
    EXPECT_EQ(1, fresh.getUserId());
    ZynString path;
    fresh.getPathString(path);
    EXPECT_EQ(ZynString("\\\\"), path);
    fresh.callback("dropped");
    ZynString text;
    EXPECT_FALSE(fresh.getResponse(text));
    ConsoleAddress a(&fresh);
    ConsoleAddress b(&fresh);
    b.session.userId = 7;
    EXPECT_TRUE(a.equals(b));
    EXPECT_FALSE(a.equals(console.getAddress()));
    EXPECT_FALSE(a.equals(Admin));
}
