// desktopsim: the desktop management tool at the far end of tethermux's USB link, on a PC.
//
//     desktopsim -root DIR COMMAND [ARGUMENT]...
//
// Connects to the link of a tethermux started with the same root, runs the commands in
// order and leaves the link:
//     whoami        the unit's identity
//     ls FOLDER     the files and folders in a folder of the unit
//     cat FILE      a file of the unit, to standard output
// Exit status 0 when every command got its answer, 1 otherwise.
#include "platform/core/Paths.h"
#include "platform/usb/UsbCdcDriver.h"
#include "programs/start/ProgramStart.h"
#include "sim/desktop/DesktopTool.h"

#include <iostream>
#include <string>

namespace {

const std::string usage = std::string("Usage: desktopsim -root DIR COMMAND [ARGUMENT]...\n") + programstart::kRootUsage
    + "\t-help\t\tShow this help message\n"
      "Commands, run in order over the USB link of a tethermux started with the same root:\n"
      "\twhoami\t\tThe unit's identity\n"
      "\tls FOLDER\tThe files and folders in a folder of the unit\n"
      "\tcat FILE\tA file of the unit, to standard output\n";

bool failed(const std::optional<sim::Reply>& reply, uint16_t expected, const std::string& what)
{
    if (reply && reply->type() == expected)
        return false;
    std::cerr << "desktopsim: " << what << ": "
              << (!reply ? std::string("no answer")
                         : reply->type() == sim::msg::FailureResponse ? reply->failure()
                                                                     : "answer " + std::to_string(reply->type()))
              << "\n";
    return true;
}

bool whoAmI(sim::DesktopTool& tool)
{
    const std::optional<sim::Reply> reply = tool.whoAmI();
    if (failed(reply, sim::msg::WhoAmIResponse, "whoami"))
        return false;
    sim::FrameReader fields = reply->fields();
    const unsigned vendor = fields.u16();
    const unsigned product = fields.u16();
    const unsigned version = fields.u16();
    const unsigned bufferSize = fields.u16();
    const std::string guids = fields.string();
    const std::string name = fields.string();
    std::cout << "unit " << name << ", vendor " << vendor << ", product " << product << ", version " << version
              << ", buffer " << bufferSize << " (" << guids << ")\n";
    return true;
}

bool list(sim::DesktopTool& tool, const std::string& folder)
{
    const std::optional<sim::Reply> reply = tool.folderContents(folder);
    if (failed(reply, sim::msg::FolderContentsResponse, "ls " + folder))
        return false;
    const sim::FolderListing listing = sim::DesktopTool::listing(*reply);
    for (const std::string& name : listing.folders)
        std::cout << name << "/\n";
    for (const std::string& name : listing.files)
        std::cout << name << "\n";
    return true;
}

bool show(sim::DesktopTool& tool, const std::string& file)
{
    const std::optional<sim::Reply> opened = tool.openFile(file, true, 1);
    if (failed(opened, sim::msg::FileOpenResponse, "cat " + file))
        return false;
    const int64_t handle = opened->fields().i64();
    bool ok = true;
    for (;;) {
        const std::optional<sim::Reply> chunk = tool.readFile(handle, 1024);
        if (failed(chunk, sim::msg::FileReadResponse, "cat " + file)) {
            ok = false;
            break;
        }
        sim::FrameReader fields = chunk->fields();
        fields.i64();
        const std::string bytes = fields.bytes(fields.u32());
        if (bytes.empty())
            break;
        std::cout << bytes;
    }
    tool.closeFile(handle);
    return ok;
}

}

int main(int argc, char** argv)
{
    // A call for the usage, or a line without a root, ends here, before the link's
    // device is named.
    int status = 0;
    if (!programstart::start("desktopsim", argc, argv, usage, status))
        return status;
    if (argc < 2) {
        std::cerr << "desktopsim: no command given\n" << usage;
        return 1;
    }
    sim::DesktopTool tool;
    const std::string link = platform::hostPath(platform::RilboxUSBCDCDriver::defaultSocketPath);
    if (!tool.connect(link)) {
        std::cerr << "desktopsim: no USB link at " << link << " (is tethermux running with this root?)\n";
        return 1;
    }
    bool ok = true;
    for (int i = 1; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "whoami") {
            ok = whoAmI(tool) && ok;
        } else if ((command == "ls" || command == "cat") && i + 1 < argc) {
            const std::string path = argv[++i];
            ok = (command == "ls" ? list(tool, path) : show(tool, path)) && ok;
        } else {
            std::cerr << "desktopsim: "
                      << (command == "ls" || command == "cat" ? command + " needs its argument" : "unknown command " + command)
                      << "\n" << usage;
            ok = false;
            break;
        }
    }
    std::cout.flush();
    tool.disconnect();
    return ok ? 0 : 1;
}
