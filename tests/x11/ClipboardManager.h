// A small clipboard manager on the test server, as a desktop runs one: it owns CLIPBOARD_MANAGER, and
// when the clipboard's owner asks it to SAVE_TARGETS on its way out it takes the text and serves the
// clipboard from then on.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

namespace xtest {

class ClipboardManager {
public:
    ClipboardManager(); // owns the selection once constructed
    ~ClipboardManager();
    ClipboardManager(const ClipboardManager&) = delete;
    ClipboardManager& operator=(const ClipboardManager&) = delete;

    // The text taken at a hand-over; empty until one.
    std::string Saved();
    int HandOvers();

private:
    void Run();
    struct State;
    State* state_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string saved_;
    int handOvers_ = 0;
    std::thread thread_;
};

} // namespace xtest
