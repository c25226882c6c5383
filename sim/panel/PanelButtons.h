#pragma once
// The front panel's Reset and System buttons as a file under the platform root names
// them: one word per held button, "reset" or "system"; a button the file does not name
// (or a missing file) is released. From start() on the buttons follow the file, so a
// user or a test presses and releases a button of the running program by rewriting it.
#include "sim/panel/WatchedFile.h"

#include <string>

namespace sim {

class PanelButtons {
public:
    // `unitPath` is mapped below the platform root when the buttons start.
    explicit PanelButtons(std::string unitPath);

    // Sets the buttons from the file now, then follows its changes until stop().
    void start() { file.start(); }
    void stop() { file.stop(); }
    // Sets the buttons from the file once.
    void apply() const { file.apply(); }

private:
    WatchedFile file;
};

}
