// The consoles of a booted `model`: the plain-text server on TCP 19272 greets its client.
#include "tests/support/ModelProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The first bytes a TCP server on the loopback sends, within a bounded wait.
std::string greeting(unsigned short port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        pollfd ready { fd, POLLIN, 0 };
        char buffer[256];
        while (text.find('\n') == std::string::npos && ::poll(&ready, 1, 10000) == 1) {
            ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

}

TEST(ModelConsoleTest, TheConsolesOpenWithTheBoot)
{
    testsupport::ModelProcess unit;
    unit.start({ "-eth", "lo" });
    ASSERT_TRUE(unit.waitForAll({ "Creating consoles", "Creating Console ", "Creating Telnet Console ",
                                  "Created WebConsole ", "Running Model" }))
        << unit.output();
    EXPECT_EQ("Zynbus Console\r\n", greeting(19272));
    unit.signal(SIGTERM);
    EXPECT_EQ(1, unit.waitForExit());
}
