#include <windows.h>

#include <atomic>
#include <iostream>

#include "raw_capability.h"
#include "watch.h"
#include "watch_signals.h"

namespace qlr {
namespace {

// The console calls its control handler on a thread of its own and hands it no context, so the
// one watch of this process is reached through this pointer while it runs.
std::atomic<std::atomic<bool>*> running_watch{nullptr};

BOOL WINAPI end_watch_on_control(DWORD control) {
    if (control != CTRL_C_EVENT && control != CTRL_BREAK_EVENT && control != CTRL_CLOSE_EVENT) {
        return FALSE;
    }
    std::atomic<bool>* stop = running_watch.load();
    if (stop == nullptr) {
        return FALSE;
    }
    *stop = true;
    return TRUE;
}

}  // namespace

int watch_until_signalled(std::span<const std::string_view> words) {
    std::atomic<bool> stop{false};
    running_watch = &stop;
    SetConsoleCtrlHandler(end_watch_on_control, TRUE);
    auto open = [](const std::string& interface_name) {
        RaisedRawCapability raised;
        return duduvavi::Dcphandler::open(interface_name);
    };
    int status = run_watch(words, open, stop, std::cout, std::cerr);
    SetConsoleCtrlHandler(end_watch_on_control, FALSE);
    running_watch = nullptr;
    return status;
}

}  // namespace qlr
