#include "platform/audio/DetachedTeardown.h"

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

// How many teardowns run. Never destroyed: a teardown left behind at exit may still finish
// while the process's static objects are being destroyed.
struct Running {
    std::mutex mutex;
    std::condition_variable finished;
    int count = 0;
};

Running& TheRunning()
{
    static Running* const running = new Running;
    return *running;
}

void WaitAtExit() { WaitForDetachedTeardowns(kTeardownExitWait); }

} // namespace

void RunDetachedTeardown(std::function<void()> teardown)
{
    static std::once_flag exitWaitRegistered;
    std::call_once(exitWaitRegistered, [] { std::atexit(WaitAtExit); });

    Running& running = TheRunning();
    {
        std::lock_guard lock(running.mutex);
        ++running.count;
    }
    auto body = [&running, teardown = std::move(teardown)] {
        try {
            teardown();
        } catch (...) {}
        std::lock_guard lock(running.mutex);
        --running.count;
        running.finished.notify_all();
    };
    try {
        std::thread(body).detach();
    } catch (...) { // no thread to be had: the old way, here and now
        body();
    }
}

bool WaitForDetachedTeardowns(std::chrono::milliseconds limit)
{
    Running& running = TheRunning();
    std::unique_lock lock(running.mutex);
    return running.finished.wait_for(lock, limit, [&running] { return running.count == 0; });
}
