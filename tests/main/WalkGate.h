#pragma once
// A hold on the walks of picture trees, for the tests of what the show does while one runs.
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

#include "vcl/FileCtrl.h"

// Holds every walk of a tree before it hands over the files of the first folder below the top one,
// as a slow disc would, until released; after ten seconds it lets go by itself, so that a walk on
// the interface thread cannot hang the test.
class TWalkGate {
public:
    TWalkGate()
    {
        vcl::SetTreeWalkGateForTesting([state = state_] {
            std::unique_lock lock(state->mutex);
            ++state->arrived;
            if (!state->open && !state->wake.wait_for(lock, std::chrono::seconds(10), [&] { return state->open; }))
                state->timedOut = true;
            ++state->passed;
        });
    }
    ~TWalkGate()
    {
        Release();
        vcl::SetTreeWalkGateForTesting(nullptr);
    }
    TWalkGate(const TWalkGate&) = delete;
    TWalkGate& operator=(const TWalkGate&) = delete;

    void Release()
    {
        const std::lock_guard lock(state_->mutex);
        state_->open = true;
        state_->wake.notify_all();
    }
    // A walk waits at the gate, which neither was released nor let go by itself.
    bool Holding() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->arrived > state_->passed && !state_->timedOut;
    }
    int Passed() const
    {
        const std::lock_guard lock(state_->mutex);
        return state_->passed;
    }

private:
    struct TState {
        std::mutex mutex;
        std::condition_variable wake;
        bool open = false;
        bool timedOut = false;
        int arrived = 0;
        int passed = 0;
    };
    // Shared with the walks, which may outlive the gate.
    std::shared_ptr<TState> state_ = std::make_shared<TState>();
};
