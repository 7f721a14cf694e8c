#include "ui/font_configuration.h"

#include <thread>

#if __has_include(<fontconfig/fontconfig.h>)
#include <fontconfig/fontconfig.h>
#define MORVANE_HAS_FONTCONFIG 1
#endif

namespace morvane {
namespace {

// Joined at the latest when the process ends normally.
struct ReadingThread {
    std::thread thread;
    bool started = false;
    ~ReadingThread() { join(); }
    void join() {
        if (thread.joinable()) thread.join();
    }
};

ReadingThread& reading() {
    static ReadingThread reading;
    return reading;
}

}  // namespace

void start_reading_font_configuration() {
#ifdef MORVANE_HAS_FONTCONFIG
    ReadingThread& r = reading();
    if (r.started) return;
    r.started = true;
    // FcInit loads the configuration that every later fontconfig call, Qt's
    // font database included, then uses; a second FcInit finds it loaded.
    r.thread = std::thread([] { FcInit(); });
#endif
}

void wait_for_font_configuration() { reading().join(); }

}  // namespace morvane
