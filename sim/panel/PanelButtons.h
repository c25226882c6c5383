#pragma once
// The front panel's Reset and System buttons as a file under the platform root names
// them: one word per held button, "reset" or "system"; a button the file does not name
// (or a missing file) is released. From start() on the buttons follow the file, so a
// user or a test presses and releases a button of the running program by rewriting it.
#include <string>
#include <thread>

namespace sim {

class PanelButtons {
public:
    // `unitPath` is mapped below the platform root when the buttons start.
    explicit PanelButtons(std::string unitPath);
    ~PanelButtons();
    PanelButtons(const PanelButtons&) = delete;
    PanelButtons& operator=(const PanelButtons&) = delete;

    // Sets the buttons from the file now, then follows its changes until stop().
    void start();
    void stop();
    // Sets the buttons from the file once.
    void apply() const;

private:
    void follow();

    std::string unitPath;
    std::string hostPath;
    int watch = -1;
    int wake[2] = {-1, -1};
    std::thread follower;
};

}
