#include "watch_signals.h"

#include <pthread.h>

#include <atomic>
#include <csignal>
#include <iostream>
#include <thread>

#include "raw_capability.h"
#include "watch.h"

namespace qlr {

int watch_until_signalled(std::span<const std::string_view> words) {
    // Blocked here, before any thread starts, the two signals reach only the sigwait below.
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    std::atomic<bool> stop{false};
    std::thread([ending, &stop] {
        int signal = 0;
        sigwait(&ending, &signal);
        stop = true;
    }).detach();  // waits on while the process lives; it ends with it
    auto open = [](const std::string& interface_name) {
        RaisedRawCapability raised;
        return duduvavi::Dcphandler::open(interface_name);
    };
    return run_watch(words, open, stop, std::cout, std::cerr);
}

}  // namespace qlr
