// Task runtime against a minimal unpooled coroutine task, in the same run. Each benchmark reports
// the heap allocations per operation in steady state ("allocs/op"): after warm-up the runtime's
// pools hold everything, so an await must cost none.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "bench/support/Ratios.h"
#include "bench/tasks/AllocationCounter.h"
#include "bench/tasks/BaselineTask.h"
#include "shell/tasks/Tasks.h"

using Orn::Tasks::CTask;
using Orn::Tasks::RoutineBase;
using Orn::Tasks::RoutineManager;

namespace {

constexpr int kAwaitsPerFrame = 1000;

void Frame(RoutineManager& manager) {
    manager.Update();
    manager.Flush();
}

// Runs `frames` frames for warm-up, then the measured loop, and reports allocations per op.
template <class FrameFn>
void Measure(benchmark::State& state, int opsPerFrame, FrameFn&& frame) {
    // Three frames are enough for the baseline scheduler: its two lists swap each frame, so the
    // second frame has already grown both to full size.
    for (int i = 0; i < 3; ++i) frame();
    const std::uint64_t before = bench::Allocations();
    for (auto _ : state) frame();
    const double ops = static_cast<double>(state.iterations()) * opsPerFrame;
    // Counts only what happened since the warm-up. With 1,000 ops per frame and 500 iterations,
    // 500,000 allocations report as 1.
    state.counters["allocs/op"] = static_cast<double>(bench::Allocations() - before) / ops;
    state.SetItemsProcessed(static_cast<std::int64_t>(ops));
}

// ---- (a) await of an already finished task

CTask<int> Finished(int v) {
    co_return v;
}

CTask<> AwaitFinishedLoop(bool* stop, int* sink) {
    while (!*stop) {
        for (int i = 0; i < kAwaitsPerFrame; ++i) *sink += co_await Finished(i);
        // Ends the batch, so that one frame makes exactly the kAwaitsPerFrame awaits that Measure
        // divides by.
        co_await RoutineBase::WaitForNextFrame();
    }
}

void BM_Await_Finished_CTask(benchmark::State& state) {
    RoutineManager manager;
    bool stop = false;
    int sink = 0;
    manager.Run(AwaitFinishedLoop(&stop, &sink));
    Measure(state, kAwaitsPerFrame, [&] { Frame(manager); });
    stop = true;
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Await_Finished_CTask);

// Lazy, so co_await starts the body, and final_suspend transfers straight back to the awaiting
// loop. The scheduler is not involved, and the whole exchange stays within one frame.
bench::BaselineTask<int> BaselineFinished(int v) {
    co_return v;
}

bench::BaselineTask<int> BaselineAwaitFinishedLoop(bool* stop, int* sink) {
    while (!*stop) {
        for (int i = 0; i < kAwaitsPerFrame; ++i) *sink += co_await BaselineFinished(i);
        co_await bench::NextFrame{};
    }
    co_return 0;
}

void BM_Await_Finished_Baseline(benchmark::State& state) {
    bool stop = false;
    int sink = 0;
    auto root = BaselineAwaitFinishedLoop(&stop, &sink);
    root.Start();
    Measure(state, kAwaitsPerFrame, [] { bench::Scheduler().Frame(); });
    stop = true;
    // The scheduler is shared by the whole program and holds bare handles. This frame resumes the
    // loop, which sees stop and returns, so no handle is left when root destroys the coroutine.
    bench::Scheduler().Frame();
    bench::Scheduler().Frame();
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Await_Finished_Baseline);

// ---- (a) await of a task that finishes one frame later

constexpr int kRoots = 1000;

CTask<int> OneFrameLater(int v) {
    co_await RoutineBase::WaitForNextFrame();
    co_return v;
}

CTask<> AwaitLaterLoop(bool* stop, int* sink) {
    while (!*stop) *sink += co_await OneFrameLater(1);
}

void BM_Await_NextFrameTask_CTask(benchmark::State& state) {
    RoutineManager manager;
    bool stop = false;
    int sink = 0;
    for (int i = 0; i < kRoots; ++i) manager.Run(AwaitLaterLoop(&stop, &sink));
    Measure(state, kRoots, [&] { Frame(manager); });
    stop = true;
    manager.StopAll();
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Await_NextFrameTask_CTask);

bench::BaselineTask<int> BaselineOneFrameLater(int v) {
    co_await bench::NextFrame{};
    co_return v;
}

// A resumed child returns its value to this loop, which at once creates the next child, and that
// one waits for the following frame. Each root thus completes one await per frame, hence kRoots
// ops per frame.
bench::BaselineTask<int> BaselineAwaitLaterLoop(bool* stop, int* sink) {
    while (!*stop) *sink += co_await BaselineOneFrameLater(1);
    co_return 0;
}

void BM_Await_NextFrameTask_Baseline(benchmark::State& state) {
    bool stop = false;
    int sink = 0;
    std::vector<bench::BaselineTask<int>> roots;
    roots.reserve(kRoots);
    for (int i = 0; i < kRoots; ++i) {
        roots.push_back(BaselineAwaitLaterLoop(&stop, &sink));
        roots.back().Start();
    }
    Measure(state, kRoots, [] { bench::Scheduler().Frame(); });
    stop = true;
    // Must run before roots is destroyed. The first frame finishes the waiting children and
    // returns to their loops, which see stop and end; nothing is queued after that.
    for (int i = 0; i < 3; ++i) bench::Scheduler().Frame();
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_Await_NextFrameTask_Baseline);

// ---- (b) 10,000 (and 1,000) tasks each awaiting the next frame in a loop: cost of one frame

constexpr int kTickers = 10000;

CTask<> Ticker(bool* stop, int* ticks) {
    while (!*stop) {
        co_await RoutineBase::WaitForNextFrame();
        ++*ticks;
    }
}

void BM_Frame_NextFrameWaiters_CTask(benchmark::State& state) {
    RoutineManager manager;
    bool stop = false;
    int ticks = 0;
    for (int i = 0; i < state.range(0); ++i) manager.Run(Ticker(&stop, &ticks));
    // One op is a whole frame here, whatever the number of waiters, so allocs/op means allocations
    // per frame.
    Measure(state, 1, [&] { Frame(manager); });
    stop = true;
    manager.StopAll();
    benchmark::DoNotOptimize(ticks);
}
// 10,000 is the figure of record; 1,000 fits the caches and shows what is memory traffic; 100,000
// shows how the cost grows past them.
BENCHMARK(BM_Frame_NextFrameWaiters_CTask)
    ->Arg(100000)
    ->Arg(kTickers)
    ->Arg(1000)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

// No task is created after the start: a frame resumes the handle, counts a tick and queues the
// same handle again.
bench::BaselineTask<int> BaselineTicker(bool* stop, int* ticks) {
    while (!*stop) {
        co_await bench::NextFrame{};
        ++*ticks;
    }
    co_return 0;
}

void BM_Frame_NextFrameWaiters_Baseline(benchmark::State& state) {
    bool stop = false;
    int ticks = 0;
    std::vector<bench::BaselineTask<int>> roots;
    roots.reserve(state.range(0));
    for (int i = 0; i < state.range(0); ++i) {
        roots.push_back(BaselineTicker(&stop, &ticks));
        roots.back().Start();
    }
    Measure(state, 1, [] { bench::Scheduler().Frame(); });
    stop = true;
    for (int i = 0; i < 3; ++i) bench::Scheduler().Frame();
    benchmark::DoNotOptimize(ticks);
}
// Arguments and unit must match the CTask case: main pairs the two by names that end in the
// argument, such as /10000, and the times are divided without converting units.
BENCHMARK(BM_Frame_NextFrameWaiters_Baseline)
    ->Arg(100000)
    ->Arg(kTickers)
    ->Arg(1000)
    ->Arg(100)
    ->Unit(benchmark::kMicrosecond);

// ---- (c) WaitForAll over 100 children that finish one frame later

constexpr int kChildren = 100;

CTask<> WaitAllLoop(bool* stop, int* rounds) {
    std::vector<CTask<>> children;
    children.reserve(kChildren);
    while (!*stop) {
        children.clear();
        for (int i = 0; i < kChildren; ++i) children.push_back(RoutineBase::WaitForNextFrame());
        co_await RoutineBase::WaitForAll(children);
        ++*rounds;
    }
}

void BM_WaitForAll_100_CTask(benchmark::State& state) {
    RoutineManager manager;
    bool stop = false;
    int rounds = 0;
    manager.Run(WaitAllLoop(&stop, &rounds));
    Measure(state, 1, [&] { Frame(manager); });
    stop = true;
    manager.StopAll();
    benchmark::DoNotOptimize(rounds);
}
BENCHMARK(BM_WaitForAll_100_CTask)->Unit(benchmark::kMicrosecond);

// The baseline's wait-for-all: start every child, then resume once a counter of finished children
// reaches the total.
struct BaselineAll {
    int remaining = 0;
    // Stored while all children are still waiting for their frame, so the last one finds it set.
    std::coroutine_handle<> waiter;
};

// The last child to finish suspends and transfers to the waiter, which may then destroy it.
struct FinishChild {
    BaselineAll* all;
    // Counts down as a side effect, so it must run once per child. Going from 100 to 99 it returns
    // true and the child runs on to its end; from 1 to 0 it returns false and the child suspends
    // here.
    bool await_ready() const noexcept { return --all->remaining != 0; }
    // The waiter clears its children, which destroys the frame of this very child. That is allowed
    // because the child is suspended by then; it is never resumed.
    std::coroutine_handle<> await_suspend(std::coroutine_handle<>) const noexcept { return all->waiter; }
    void await_resume() const noexcept {}
};

// Children resume in the order they were queued, so the one that wakes the waiter holds the last
// handle in the due list. No handle to a destroyed child is resumed afterwards.
bench::BaselineTask<int> BaselineChild(BaselineAll* all) {
    co_await bench::NextFrame{};
    co_await FinishChild{all};
    co_return 0;
}

struct AwaitAll {
    BaselineAll* all;
    bool await_ready() const noexcept { return all->remaining == 0; }
    void await_suspend(std::coroutine_handle<> h) const noexcept { all->waiter = h; }
    void await_resume() const noexcept {}
};

bench::BaselineTask<int> BaselineWaitAllLoop(bool* stop, int* rounds) {
    std::vector<bench::BaselineTask<int>> children;
    children.reserve(kChildren);
    // Kept in this coroutine's frame, whose address does not change, since each child holds a
    // pointer to it.
    BaselineAll all;
    while (!*stop) {
        children.clear();
        all.remaining = kChildren;
        for (int i = 0; i < kChildren; ++i) {
            children.push_back(BaselineChild(&all));
            children.back().Start();
        }
        co_await AwaitAll{&all};
        ++*rounds;
    }
    co_return 0;
}

void BM_WaitForAll_100_Baseline(benchmark::State& state) {
    bool stop = false;
    int rounds = 0;
    auto root = BaselineWaitAllLoop(&stop, &rounds);
    root.Start();
    // Each frame finishes one round and starts the next: the hundredth child transfers to the
    // loop, which counts the round and queues 100 new children.
    Measure(state, 1, [] { bench::Scheduler().Frame(); });
    stop = true;
    for (int i = 0; i < 3; ++i) bench::Scheduler().Frame();
    benchmark::DoNotOptimize(rounds);
}
BENCHMARK(BM_WaitForAll_100_Baseline)->Unit(benchmark::kMicrosecond);

}  // namespace

// CTask over bare coroutines doing the same waits (goals: 10,000 waiters <= 4, growth <= 11).
int main(int argc, char** argv) {
    // A name that matches no benchmark just prints no line, so renaming one or changing its
    // arguments means editing this list. The growth row divides the CTask case by itself at a
    // tenth of the waiters: purely linear cost gives 10.000x, and 550 over 50 microseconds gives
    // 11.000x.
    return orn_bench::RunWithRatios(
        argc, argv,
        {
            {"await_finished", "BM_Await_Finished_CTask", "BM_Await_Finished_Baseline", "cpu"},
            {"await_next_frame_task", "BM_Await_NextFrameTask_CTask", "BM_Await_NextFrameTask_Baseline",
             "cpu"},
            {"frame_100_waiters", "BM_Frame_NextFrameWaiters_CTask/100",
             "BM_Frame_NextFrameWaiters_Baseline/100", "cpu"},
            {"frame_1000_waiters", "BM_Frame_NextFrameWaiters_CTask/1000",
             "BM_Frame_NextFrameWaiters_Baseline/1000", "cpu"},
            {"frame_10000_waiters", "BM_Frame_NextFrameWaiters_CTask/10000",
             "BM_Frame_NextFrameWaiters_Baseline/10000", "cpu"},
            {"frame_100000_waiters", "BM_Frame_NextFrameWaiters_CTask/100000",
             "BM_Frame_NextFrameWaiters_Baseline/100000", "cpu"},
            {"growth_10000_to_100000_waiters", "BM_Frame_NextFrameWaiters_CTask/100000",
             "BM_Frame_NextFrameWaiters_CTask/10000", "cpu"},
            {"wait_for_all_100", "BM_WaitForAll_100_CTask", "BM_WaitForAll_100_Baseline", "cpu"},
        });
}
