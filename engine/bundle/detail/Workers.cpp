/*
 * Moves load work onto loader threads and its results back to the main thread. Submitted jobs wait
 * in a priority queue shared by the pool's threads; finished jobs post continuations to a second
 * queue, which the Early hook drains before it calls the pollers. Each queue has its own mutex,
 * and neither is held while a job or continuation runs. Continuations run only once the hook has
 * been installed.
 */
#include "engine/bundle/detail/Workers.h"

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <queue>
#include <thread>
#include <vector>

#include "engine/core/FrameLoop.h"
#include "engine/core/Log.h"

namespace engine::detail {
namespace {

class MainThreadQueue {
public:
    static MainThreadQueue& Instance() {
        static MainThreadQueue queue;
        return queue;
    }

    void Post(std::function<void()> fn) {
        std::lock_guard lock(mutex);
        posted.push_back(std::move(fn));
    }

    void EnsureHook() {
        // The id stays 0 until a hook has been added, so repeated calls do not make Drain run
        // twice a frame.
        if (hook != 0) return;
        hook = FrameLoop::AddHook(FramePhase::Early, [this] { Drain(); });
    }

    void AddPoller(std::function<bool()> poller) { pollers.push_back(std::move(poller)); }

private:
    void Drain() {
        std::vector<std::function<void()>> run;
        {
            // Taking the whole list lets continuations run unlocked, so one may call Post without
            // deadlocking; what it posts waits for the next Drain.
            std::lock_guard lock(mutex);
            run.swap(posted);
        }
        for (auto& fn : run) {
            try {
                fn();
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                // One continuation's failure must not strand the loads behind it.
                Log::Exception("a bundle load continuation raised an unknown error");
            }
        }
        // A poller may add pollers (a scene load finishing may start another); take the list first.
        std::vector<std::function<bool()>> current;
        current.swap(pollers);
        for (auto& poll : current) {
            // Stays false when the poller throws, so a failing poller is logged once and dropped.
            bool keep = false;
            try {
                keep = poll();
            } catch (const std::exception& e) {
                Log::Exception(e);
            } catch (...) {
                Log::Exception("a bundle load poller raised an unknown error");
            }
            // Survivors go behind pollers added during this pass: with A and B listed, if A adds C
            // and all stay, the next order is C, A, B.
            if (keep) pollers.push_back(std::move(poll));
        }
    }

    std::mutex mutex;
    std::vector<std::function<void()>> posted;
    std::vector<std::function<bool()>> pollers;  // main thread only
    HookId hook = 0;                             // main thread only
};

class WorkerPool {
public:
    static WorkerPool& Instance() {
        static WorkerPool pool;
        return pool;
    }

    void Submit(int priority, std::function<void()> job) {
        {
            std::lock_guard lock(mutex);
            // Threads start with the first job. They block on this mutex until Submit lets go of
            // it.
            if (threads.empty())
                for (int i = 0; i < kThreads; ++i) threads.emplace_back([this] { Run(); });
            jobs.push(Job{priority, serial++, std::move(job)});
        }
        wake.notify_one();
    }

    // Jobs still queued are dropped, while those already running are finished by the joins.
    ~WorkerPool() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        wake.notify_all();
        for (auto& t : threads) t.join();
    }

private:
    // Decoding is CPU-bound and bundles are few; two threads keep a frame's worth of loads moving
    // without competing with the main thread for every core.
    static constexpr int kThreads = 2;

    struct Job {
        int priority;
        std::uint64_t serial;
        std::function<void()> run;
        // The priority queue serves its largest element, so the later serial counts as smaller: at
        // equal priority, serial 3 runs before serial 7.
        bool operator<(const Job& other) const {
            if (priority != other.priority) return priority < other.priority;
            return serial > other.serial;
        }
    };

    WorkerPool() {
        // The queue must outlive the pool: jobs still running at exit post to it.
        MainThreadQueue::Instance();
    }

    void Run() {
        while (true) {
            std::function<void()> job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (stopping) return;
                // top() is const, hence the cast. Only run is moved out; priority and serial,
                // which order the heap, stay intact for pop.
                job = std::move(const_cast<Job&>(jobs.top()).run);
                jobs.pop();
            }
            // Runs unlocked so the other thread can fetch work. Nothing catches here: an escaping
            // exception would end the process.
            job();
        }
    }

    std::mutex mutex;
    std::condition_variable wake;
    std::priority_queue<Job> jobs;
    std::vector<std::thread> threads;
    std::uint64_t serial = 0;
    bool stopping = false;
};

}  // namespace

void SubmitLoadJob(int priority, std::function<void()> job) {
    WorkerPool::Instance().Submit(priority, std::move(job));
}

void PostToMainThread(std::function<void()> continuation) {
    MainThreadQueue::Instance().Post(std::move(continuation));
}

void EnsureMainThreadHook() {
    MainThreadQueue::Instance().EnsureHook();
}

void AddMainThreadPoller(std::function<bool()> poller) {
    MainThreadQueue::Instance().AddPoller(std::move(poller));
}

}  // namespace engine::detail
