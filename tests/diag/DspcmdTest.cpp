#include "diag/Dspcmd.h"

#include "sim/dsp/BrowserRig.h"
#include "tests/support/TempRoot.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace {

// Ends a reply made from the command log after a failed command.
const std::string kTry = "Try: 'dspcmd --help' for more information.\n";

class DspcmdTest : public ::testing::Test {
protected:
    DspcmdTest() : rig("DSP2")
    {
        auto& fw = rig.dsp.Framework();
        fw.AddModuleClass(simdsp::ModuleClass {"CEmpty", {}, {}});
        fw.AddModule("", "Amp", "CGain", {{"channels", 1}});
        fw.AddModule("", "Mix", "CMixer", {{"inputs", 3}, {"outputs", 2}});  // 2 rows (outputs) of 3
        fw.AddModule("", "Copy", "CMixer", {{"inputs", 3}, {"outputs", 2}});
        fw.AddModule("", "Empty", "CEmpty");
        fw.AddModule("", "Meter", "CLevelMeter", {{"channels", 1}});
        cmd.SetAsyncMessageSender([this](const std::string&, Dspcmd::ChangeLine make) {
            const std::string line = make();
            std::lock_guard<std::mutex> lock(linesMutex);
            lines.push_back(line);
        });
    }

    std::string run(const std::string& line)
    {
        std::string reply = "(untouched)";
        cmd.Run(line, reply);
        return reply;
    }
    std::string runQuiet(const std::string& line)
    {
        testing::internal::CaptureStderr();
        std::string reply = run(line);
        testing::internal::GetCapturedStderr();
        return reply;
    }
    std::vector<std::string> takeLines()
    {
        std::lock_guard<std::mutex> lock(linesMutex);
        return std::move(lines);
    }
    float value(const std::string& path, int row = 0, int column = 0)
    {
        float v = -999.0f;
        rig.dsp.Framework().GetParamValue(path, row, column, &v);
        return v;
    }
    std::string id(const std::string& path)
    {
        std::string hex;
        for (uint8_t b : rig.dsp.Framework().ParamAddress(path)) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    }

    testsupport::TempRoot root;
    simdsp::BrowserRig rig;
    Dspcmd cmd {rig.browser.get()};
    std::mutex linesMutex;
    std::vector<std::string> lines;
};

}

TEST_F(DspcmdTest, RepliesToContextAndQueryLines)
{
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {"-rc module nosuch", "80: unable to get id for module \"nosuch\"\n"},
        {"module nosuch getid", "unable to get id for module \"nosuch\"\n"},
        {"-rc param Amp/Nope", "80: unable to get id for param \"Amp/Nope\"\n"},
        {"meter Amp/Nope", "unable to get id for meter \"Amp/Nope\"\n"},
        {"-rc id", "00: \n"},
        {"id -rc", "\n"},
        {"", "\n"},
        {"-rc getpath", "00: \"\"\n"},
        {"-rc module Amp getpath", "00: \"Amp\"\n"},
        {"-rc module Amp params", "00: \"Gain\" \"Polarity Invert\" \"Mute\"\n"},
        {"-rc module Empty params", "00: \n"},
        {"-rc module Empty modules", "00: none\n"},
        {"module Empty meters", "none\n"},
        {"module Empty paramids", "none\n"},
        {"-rc module Meter meters", "00: \"Level\"\n"},
        {"get", "can't get the value of a module\n"},
        {"param Amp/Gain info", "\"Gain\" -100 20 \"dB\" 0 0 1 1\n"},
        {"param Amp/Mute info", "\"Mute\" 0 1 \"\" 2 1 1 1\n"},
        {"param Mix/Gain info", "\"Gain\" -1000 20 \"dB\" 0 0 2 3\n"},
        {"param Amp/Mute ticktext 1", "On\n"},
        {"param Amp/Mute params", "error: this command requires a module context.\n" + kTry + "\n"},
        {"info", "warning: can't get this kind of info on a module.\n" + kTry + "\n"},
        {"ticktext 0", "warning: can't get tick text on a module.\n" + kTry + "\n"},
        {"-rc echo 0x10", "00: 16\n"},
        {"bogus get", "error: unrecognized argument bogus\n" + kTry + "\n"},
        {"-rc bogus", "80: error: unrecognized argument bogus\n" + kTry + "\n"},
        {"param Amp/Gain ticktext", "error: ticktext requires 1 additional argument.\n\n"},
        {"at 1", "error: at requires 2 additional arguments.\n\n"},
        {"--version", "dspcmd 2011JUN20 edition\nRelease Build\n\n"},
        {"-rc --version get", "00: dspcmd 2011JUN20 edition\nRelease Build\n\n"},
        {"-rc mid 0102030405060708090a0b", "80: id \"0102030405060708090a0b\" is longer than 20 hexadecimal digits\n"},
        {"-rc --timeout 0", "80: invalid timeout 0 (1 to 604800000 milliseconds)\n"},
        {"--timeout 500 -rc id", "00: \n"},
        {"-rc module \"\" getpath", "00: \"\"\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runQuiet(c.line), c.reply) << c.line;
}

TEST_F(DspcmdTest, ContextWordsSelectIdsAndElements)
{
    const std::string gain = id("Mix/Gain");
    EXPECT_EQ(run("-rc param Mix/Gain id"), "00: " + gain + "\n");
    // A parameter id outlives its line but is no context until a word selects it again.
    EXPECT_EQ(run("-rc id"), "00: \n");
    EXPECT_EQ(run("-rc pid " + gain + " getpath"), "00: \"Mix/Gain\"\n");

    EXPECT_EQ(run("param Mix/Gain at 1 2 set -3 get"), "-3\n");
    EXPECT_EQ(value("Mix/Gain", 1, 2), -3.0f);
    EXPECT_EQ(value("Mix/Gain", 0, 0), 0.0f);
    // The set makes no entry of its own; its value comes back as a change line.
    EXPECT_EQ(run("pid " + gain + " set 1.5"), "\n");
    EXPECT_EQ(value("Mix/Gain"), 1.5f);
    // With return codes, a success reads as one.
    EXPECT_EQ(run("-rc pid " + gain + " set 1.25"), "00: \n");
    EXPECT_EQ(run("-rc pid 7f7f set 1"), "80: param set failed\n");
}

TEST_F(DspcmdTest, ChangesReachEveryClientOfTheBrowser)
{
    Dspcmd other(rig.browser.get());
    std::vector<std::string> otherLines;
    other.SetAsyncMessageSender([&](const std::string&, Dspcmd::ChangeLine make) { otherLines.push_back(make()); });

    std::string reply;
    other.Run("param Amp/Gain set -6", reply);
    const std::string expected = "param \"Amp/Gain\" @ [0,0] = -6 ( -6.00 dB )\n";
    EXPECT_EQ(takeLines(), std::vector<std::string> {expected});
    EXPECT_EQ(otherLines, std::vector<std::string> {expected});

    // quit takes the client off the browser; later words of its line still run.
    EXPECT_EQ(run("quit param Amp/Gain get"), "-6\n");
    EXPECT_TRUE(cmd.IsQuit());
    other.Run("param Amp/Gain set -7", reply);
    EXPECT_TRUE(takeLines().empty());
    EXPECT_EQ(otherLines.size(), 2u);
}

// Each change line names one value, by number and text, whenever it is made: a line of
// several sets gives one line per set, in order, however late the lines are made.
TEST_F(DspcmdTest, AChangeLineNamesTheValueItTellsOfByNumberAndText)
{
    Dspcmd other(rig.browser.get());
    std::vector<std::pair<std::string, Dspcmd::ChangeLine>> later;
    other.SetAsyncMessageSender(
        [&](const std::string& key, Dspcmd::ChangeLine make) { later.emplace_back(key, std::move(make)); });
    std::string reply;
    other.Run("param Amp/Gain at 0 0 set -1 set -2 set -3", reply);
    other.Run("param Amp/Gain set -4 get set -5 get", reply);
    std::vector<std::string> made;
    for (auto& line : later) {
        EXPECT_EQ(later.front().first, line.first) << "one value, one key";
        made.push_back(line.second());
    }
    std::vector<std::string> expected;
    for (int v = -1; v >= -5; --v)
        expected.push_back("param \"Amp/Gain\" @ [0,0] = " + std::to_string(v) + " ( " + std::to_string(v) +
                           ".00 dB )\n");
    EXPECT_EQ(expected, made);
    other.SetAsyncMessageSender(nullptr);
}

// A change line made once its value can no longer be named (the module it was in has gone,
// as a configuration's do at a switch) is no line at all, not one naming nothing.
TEST_F(DspcmdTest, AChangeLineForAValueTheDspNoLongerNamesIsNotSent)
{
    cmd.SetAsyncMessageSender(nullptr);
    Dspcmd other(rig.browser.get());
    std::vector<Dspcmd::ChangeLine> later;
    other.SetAsyncMessageSender([&](const std::string&, Dspcmd::ChangeLine make) { later.push_back(std::move(make)); });
    std::string reply;
    other.Run("pid " + id("Copy/Gain") + " at 1 2 set -2", reply);
    ASSERT_EQ(1u, later.size());
    rig.dsp.InjectFault(simdsp::Fault::Failure("no such object"));
    rig.dsp.InjectFault(simdsp::Fault::Failure("no such object"));
    EXPECT_EQ("", later.front()());
    other.SetAsyncMessageSender(nullptr);
}

TEST_F(DspcmdTest, EchoNamesItsDspAndEchoFileAnswersWithTheEchoedData)
{
    testing::internal::CaptureStderr();
    std::string reply;
    cmd.Run("echo 5", reply);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(reply, "5\n");
    EXPECT_EQ(cmd.GetDspNumber(), 2u);

    // The answer gives the count; the whole file follows as it came back, zero bytes and
    // line feeds included, and a carriage return and line feed end it.
    std::string file(250, 'e');
    file[3] = '\0';
    file[120] = '\n';
    file[249] = '\n';
    root.write("/mnt/nandfs/usr/dspcmd/echo.bin", file);
    testing::internal::CaptureStderr();
    EXPECT_EQ(run("-rc echofile echo.bin"), "00: 250\n");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_EQ(file + "\r\n", cmd.TakeData());
    EXPECT_EQ("", cmd.TakeData());
    // A client may send echofile lines without end: the trace prints a short burst of each
    // kind a minute, here every step of the file.
    EXPECT_NE(out.find("echo message #1:\nsending  120 bytes to the DSP.\nreceived 120 bytes from the DSP.\n"),
              std::string::npos)
        << out;
    EXPECT_NE(std::string::npos, out.find("echo message #3")) << out;
    EXPECT_EQ(rig.dsp.RequestCount() > 3, true);
    root.write("/mnt/nandfs/usr/dspcmd/empty.bin", "");
    EXPECT_EQ(run("echofile empty.bin"), "0\n");
    EXPECT_EQ("\r\n", cmd.TakeData());
    // A line answers with its first entry: the data that follows is the one it counts.
    EXPECT_EQ(run("-rc echofile echo.bin echofile empty.bin"), "00: 250\n");
    EXPECT_EQ(file + "\r\n", cmd.TakeData());
    EXPECT_EQ(run("-rc id"), "00: \n");
    EXPECT_EQ(run("echofile missing.bin"), "echo file missing.bin\ncouldn't open missing.bin\n" + kTry + "\n");
}

TEST_F(DspcmdTest, FileNamesStayInTheUtilityFolder)
{
    for (const char* name : {"../x", "a/b", "..", ".", "/etc/passwd", "a..b"}) {
        for (const char* verb : {"save", "load", "echofile"}) {
            std::string line = std::string("-rc ") + verb + " \"" + name + "\"";
            EXPECT_EQ(run(line).rfind("80: invalid file name \"" + std::string(name) + "\"", 0), 0u) << line;
        }
    }
}

TEST_F(DspcmdTest, PresetOfAMatrixSavesSixCoordsAndLoadsElsewhere)
{
    EXPECT_EQ(run("param Mix/Gain at 0 1 set -1 at 1 2 set -12"), "\n");
    EXPECT_EQ(run("module Mix savepreset mix.xml"), "\n");
    EXPECT_EQ(run("-rc module Mix savepreset mix.xml"), "00: \n");
    const std::string saved = root.read("/mnt/nandfs/usr/dspcmd/mix.xml");
    ASSERT_FALSE(saved.empty());
    EXPECT_EQ(saved.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\" ?>", 0), 0u);
    std::string::size_type at = saved.find("<matrixparam name=\"Gain\">");
    ASSERT_NE(at, std::string::npos);
    for (const char* coord : {"row=\"0\" col=\"0\">0.0000000000<", "row=\"0\" col=\"1\">-1.0000000000<",
                              "row=\"0\" col=\"2\">0.0000000000<", "row=\"1\" col=\"0\">0.0000000000<",
                              "row=\"1\" col=\"1\">0.0000000000<", "row=\"1\" col=\"2\">-12.0000000000<"}) {
        at = saved.find(coord, at);
        EXPECT_NE(at, std::string::npos) << coord;
    }
    takeLines();

    EXPECT_EQ(run("-rc module Copy loadpreset mix.xml"), "00: \n");
    EXPECT_EQ(value("Copy/Gain", 0, 1), -1.0f);
    EXPECT_EQ(value("Copy/Gain", 1, 2), -12.0f);
    const auto changes = takeLines();
    int gainLines = 0;
    for (const auto& line : changes)
        if (line.rfind("param \"Copy/Gain\" @ [", 0) == 0)
            ++gainLines;
    EXPECT_EQ(gainLines, 6);
    EXPECT_NE(std::find(changes.begin(), changes.end(), "param \"Copy/Gain\" @ [1,2] = -12 ( -12.00 dB )\n"),
              changes.end());
    // Loading only reads the file.
    EXPECT_EQ(root.read("/mnt/nandfs/usr/dspcmd/mix.xml"), saved);
}

TEST_F(DspcmdTest, LoadingReportsWhatItCannotApplyAndGoesOn)
{
    root.write("/mnt/nandfs/usr/dspcmd/p.xml",
               "<preset><param name=\"Gain\">abc</param><param name=\"Nope\">1</param>"
               "<matrixparam name=\"Gone\"/><thing/><param>3</param>"
               "<module name=\"Amp\"><param name=\"Gain\">-4.5</param><param name=\"Mute\"> 1 trailing</param>"
               "</module></preset>");
    EXPECT_EQ(run("loadpreset p.xml"), "Gain XXXXXXXX\nunable to find param Nope\n"
                                       "unable to find param (matrixparam) Gone\nunknown element type: thing\n"
                                       "param element without a name under \"\"\n\n");
    EXPECT_EQ(value("Amp/Gain"), -4.5f);
    EXPECT_EQ(value("Amp/Mute"), 1.0f);

    root.write("/mnt/nandfs/usr/dspcmd/bad.xml", "<notpreset/>");
    EXPECT_EQ(run("-rc load bad.xml"), "80: error: invalid preset file\n" + kTry + "\n");
    EXPECT_EQ(run("load nothere.xml"), "error: preset file not found\n" + kTry + "\n");
    EXPECT_EQ(run("param Amp/Gain load p.xml"), "error: only modules can load presets\n" + kTry + "\n");
    EXPECT_EQ(run("param Amp/Gain save p2.xml"), "error: only modules can be saved as presets\n" + kTry + "\n");

    // A folder in the way of the file: the write failure is reported.
    root.prepare("/mnt/nandfs/usr/dspcmd/taken/x");
    EXPECT_EQ(run("-rc save taken"), "80: unable to write preset file \"taken\"\n");
}

TEST_F(DspcmdTest, ReportsAndDocumentation)
{
    EXPECT_EQ(run("module Empty --info"), "getting info\ngetting module info\n\nno modules\nno params\nno meters\n\n");
    EXPECT_EQ(run("module Amp ls"), "getting info\ngetting module info\n\nno modules\n"
                                    "param      \"Gain\" 0 dB\nparam      \"Polarity Invert\" 0 (Normal)\n"
                                    "param      \"Mute\" 0 (Off)\nno meters\n\n");
    EXPECT_EQ(run("param Amp/Mute ls"), "getting info\n\nname:       \"Mute\"\ndimensions: 1x1\n"
                                        "values:     [ 0 (Off), 1 (On),  ]\nvalue at (0,0): 0 (Off)\n\n");
    EXPECT_EQ(run("meter Meter/Level ls"), "getting info\nwarning: dspcmd can't get meter --info yet.\n" + kTry + "\n");
    EXPECT_EQ(run("module Amp -doc"), "Param: \"Amp/Gain\"\n    Range:      [ -100 dB, 20 dB ]\n\n"
                                      "Param: \"Amp/Polarity Invert\"\n    Values:     { 0 (Normal), 1 (Inverted) }\n\n"
                                      "Param: \"Amp/Mute\"\n    Values:     { 0 (Off), 1 (On) }\n\n\n");
    EXPECT_EQ(run("param Amp/Gain -doc"), "can only document modules\n");
}

TEST_F(DspcmdTest, HelpPageAndVerboseMode)
{
    const std::string help = run("--help get");
    EXPECT_EQ(help.rfind("\ndspcmd\n    dspcmd is a utility for controlling and testing a DSP\n"
                         "    using the Kelverstone framework.\n\nusage: \n    dspcmd [context] [command] [options]\n",
                         0),
              0u);
    EXPECT_NE(help.find("    --timeout <milliseconds> (or -t <milliseconds>)\n"
                        "        Specify the maximum time (in milliseconds) that\n"
                        "        dspcmd will wait for a response. Defaults to\n        1000*60*60*24*7.\n\n"),
              std::string::npos);
    EXPECT_NE(help.find("    getid (or id)\n        Get the ID for the context. On success, the return\n"
                        "        string format will be:\n        \n        \t00: <id>\\r\\n\n"),
              std::string::npos);
    // The page promises what the server sends: a carriage return and line feed end each
    // answer, set answers with the return code alone, and echofile gives the count of its
    // data before the data.
    EXPECT_NE(help.find("    quit (or q)\n        Closes the console\n"), std::string::npos);
    EXPECT_NE(help.find("represents the terminating carriage return"), std::string::npos);
    EXPECT_NE(help.find("\t00: \\r\\n\n"), std::string::npos);
    EXPECT_NE(help.find("\t00: count(int)\\r\\ndata\\r\\n\n"), std::string::npos);
    for (const char* wrong : {"EOT", "x04", "QuitCloses", "data(int)", "newValue", "Specifiy", "receiveing"})
        EXPECT_EQ(help.find(wrong), std::string::npos) << wrong;

    // Verbose mode, which stays on for the connection, prints the command log (each line
    // once a minute). A line that fails answers its failure all the same, also after a word
    // that answered, in this and later lines; a success without an answer of its own is
    // printed only.
    testing::internal::CaptureStderr();
    const std::string unrecognized = "error: unrecognized argument bogus\n" + kTry + "\n";
    EXPECT_EQ(run("-rc --verbose id bogus"), "80: " + unrecognized);
    EXPECT_EQ(run("bogus"), unrecognized);
    EXPECT_EQ(run("-rc --timeout"), "80: error: --timeout requires 1 additional argument.\n\n");
    EXPECT_EQ(run("-rc id"), "00: \n");
    EXPECT_EQ(run("module Empty --info"), "");
    const std::string out = testing::internal::GetCapturedStderr();
    EXPECT_NE(out.find("getting module info\n"), std::string::npos) << out;
}

// A line one of whose requests the DSP leaves unanswered past the line's timeout says that it
// timed out, whatever its commands made of the missing answer; the next line answers as ever.
TEST_F(DspcmdTest, ALineThatTimesOutSaysSo)
{
    const std::string timedOut = "80: timed out: DSP 2 gave no answer within the line's timeout\n";
    struct Case {
        std::string line;
        std::string answered;  // by the DSP
    };
    const Case cases[] = {
        {"-rc param \"Amp/Gain\"", "00: \n"},
        {"-rc echo 5", "00: 5\n"},
        {"-rc pid " + id("Amp/Gain") + " get", "00: 0\n"},
        {"-rc pid " + id("Amp/Gain") + " set 0", "00: \n"},
    };
    for (const Case& c : cases) {
        rig.dsp.InjectFault(simdsp::Fault::Silence());
        testing::internal::CaptureStdout();
        const std::string reply = runQuiet("--timeout 20 " + c.line);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(timedOut, reply) << c.line;
        EXPECT_EQ(c.answered, runQuiet(c.line)) << c.line;
    }
    // A path that names nothing still says so.
    EXPECT_EQ("80: unable to get id for param \"Amp/Nosuch\"\n", runQuiet("-rc --timeout 20 param \"Amp/Nosuch\""));
}

TEST_F(DspcmdTest, TimeoutAppliesToTheClientThatSetIt)
{
    Dspcmd other(rig.browser.get());
    const std::string get = "pid " + id("Amp/Gain") + " get";
    // The waits of unanswered requests, as the browser reports them.
    auto waitOf = [&](Dspcmd& c, const std::string& line) {
        rig.dsp.InjectFault(simdsp::Fault::Silence());
        testing::internal::CaptureStdout();
        std::string reply;
        c.Run(line, reply);
        return testing::internal::GetCapturedStdout();
    };
    // Each client runs on its own connection's thread.
    std::string first, again, others;
    std::thread([&] {
        first = waitOf(cmd, "--timeout 7 " + get);
        again = waitOf(cmd, get);
    }).join();
    std::thread([&] { others = waitOf(other, get); }).join();
    EXPECT_NE(first.find("response:7\n"), std::string::npos) << first;
    EXPECT_NE(again.find("response:7\n"), std::string::npos) << again;
    EXPECT_NE(others.find("response:200\n"), std::string::npos) << others;
}
