#pragma once

#include <chrono>
#include <functional>

// Takes down what the sound libraries run (a synthesizer, its audio driver's thread, a load
// still in progress) away from the user-interface thread. A driver that waits on a sound server
// which stopped answering, or a library that deadlocks, must never hold up the end of a show:
// each teardown runs on a thread of its own that nothing ever joins.
//
// At exit the process waits up to kExitWait for the teardowns still running, so that a normal
// one finishes before the libraries' own exit-time clean-up; one that takes longer is left
// behind, and the process ends with it.
inline constexpr std::chrono::milliseconds kTeardownExitWait{1000};

// Runs `teardown` on a detached thread (on this one when no thread can be had).
void RunDetachedTeardown(std::function<void()> teardown);

// Waits up to `limit` for every teardown begun so far; true when none is running any more.
bool WaitForDetachedTeardowns(std::chrono::milliseconds limit);
