#pragma once
// The baseline of the task benchmarks: the smallest reasonable lazy coroutine task, with no pools,
// no ids, no trees and symmetric transfer to its single awaiter. Its frames come from the global
// allocator, and a next-frame wait is a coroutine handle in a list.
#include <coroutine>
#include <utility>
#include <vector>

namespace bench {

struct BaselineScheduler {
    std::vector<std::coroutine_handle<>> due;
    std::vector<std::coroutine_handle<>> pending;

    void Frame() {
        for (std::size_t i = 0; i < due.size(); ++i) due[i].resume();
        due.clear();
        std::swap(due, pending);
    }
};

inline BaselineScheduler& Scheduler() {
    static BaselineScheduler scheduler;
    return scheduler;
}

struct NextFrame {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> h) const { Scheduler().pending.push_back(h); }
    void await_resume() const noexcept {}
};

template <class T>
class BaselineTask {
public:
    struct promise_type {
        T value{};
        std::coroutine_handle<> continuation;

        BaselineTask get_return_object() {
            return BaselineTask(std::coroutine_handle<promise_type>::from_promise(*this));
        }
        std::suspend_always initial_suspend() noexcept { return {}; }
        auto final_suspend() noexcept {
            struct Transfer {
                bool await_ready() noexcept { return false; }
                std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> h) noexcept {
                    auto next = h.promise().continuation;
                    return next ? next : std::noop_coroutine();
                }
                void await_resume() noexcept {}
            };
            return Transfer{};
        }
        void return_value(T v) { value = std::move(v); }
        void unhandled_exception() { throw; }
    };

    explicit BaselineTask(std::coroutine_handle<promise_type> h) : handle(h) {}
    BaselineTask(BaselineTask&& other) noexcept : handle(std::exchange(other.handle, nullptr)) {}
    BaselineTask(const BaselineTask&) = delete;
    ~BaselineTask() {
        if (handle) handle.destroy();
    }

    bool await_ready() const noexcept { return false; }
    std::coroutine_handle<> await_suspend(std::coroutine_handle<> awaiting) {
        handle.promise().continuation = awaiting;
        return handle;
    }
    T await_resume() { return handle.promise().value; }

    // Starts a task nobody awaits (a root).
    void Start() { handle.resume(); }
    bool Done() const { return handle.done(); }

private:
    std::coroutine_handle<promise_type> handle;
};

}  // namespace bench
