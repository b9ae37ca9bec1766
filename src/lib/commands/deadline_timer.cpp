/*
 * Keeps pending actions sorted by deadline in a multimap that schedule() fills and the timer's own
 * thread empties in run(), both under the mutex. The thread sleeps until the first deadline, or
 * until schedule() or the destructor wakes it.
 */
#include "deadline_timer.h"

#include <pthread.h>

#include <vector>

namespace qlr {

DeadlineTimer::DeadlineTimer() : thread_([this] { run(); }) {}

DeadlineTimer::~DeadlineTimer() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void DeadlineTimer::schedule(Clock::time_point deadline, std::function<void()> action) {
    bool earliest = false;
    {
        std::lock_guard lock(mutex_);
        auto entry = actions_.emplace(deadline, std::move(action));
        earliest = entry == actions_.begin();
    }
    // Only a new first entry shortens the sleep: with 5 s and 8 s pending, adding 7 s needs no
    // wake-up.
    if (earliest) {
        wake_.notify_one();
    }
}

void DeadlineTimer::run() {
    pthread_setname_np(pthread_self(), "qlr-deadlines");
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (actions_.empty()) {
            wake_.wait(lock);
            continue;
        }
        auto next = actions_.begin()->first;
        if (Clock::now() < next) {
            wake_.wait_until(lock, next);
            continue;
        }
        std::vector<std::function<void()>> due;
        auto now = Clock::now();
        while (!actions_.empty() && actions_.begin()->first <= now) {
            due.push_back(std::move(actions_.begin()->second));
            actions_.erase(actions_.begin());
        }
        // Unlocked, so that an action may itself call schedule() without a deadlock.
        lock.unlock();
        for (auto& action : due) {
            action();
        }
        due.clear();
        lock.lock();
    }
}

}  // namespace qlr
