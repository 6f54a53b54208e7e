// Hot-fix code is untrusted: a call into it runs under a time budget and the interpreter under a
// memory budget. Each attack must end in a clear error, in bounded time and memory, with the
// domain still usable afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "engine/script/Script.h"

using namespace engine::script;
using Clock = std::chrono::steady_clock;

namespace {

const char* kHostile = R"lua(
local H = Class("OrnHot.Hostile")
function H.Loop() while true do end end
function H.CatchAndLoop()
  while true do pcall(function() while true do end end) end
end
function H.LoopingToString()
  error(setmetatable({}, {__tostring = function() while true do end end}))
end
function H.LoopInCoroutine()
  local co = coroutine.wrap(function() while true do end end)
  co()
end
function H.Recurse(n)
  if n == 0 then while true do end end
  local r = H.Recurse(n - 1)
  return r
end
function H.LoopInResumedCoroutine()
  local co = coroutine.create(function() while true do end end)
  coroutine.resume(co)
end
function H.MakeLooper()
  H.looper = coroutine.wrap(function() coroutine.yield() while true do end end)
  H.looper()
end
function H.ResumeLooper() H.looper() end
function H.Fine() return 42 end
function H.Callback() return function() while true do end end end
function H.Body() return function() coroutine.yield(1); while true do end end end
)lua";

struct TimeAttack {
    const char* name;
    std::function<void(Domain&)> run;
};

}  // namespace

TEST(ScriptWatchdog, StopsEveryKindOfEndlessCallWithItsStackAndTheDomainGoesOn) {
    const TimeAttack attacks[] = {
        {"endless Update", [](Domain& d) { d.Invoke("OrnHot.Hostile", "Loop"); }},
        {"pcall around the loop", [](Domain& d) { d.Invoke("OrnHot.Hostile", "CatchAndLoop"); }},
        {"looping __tostring of the error object",
         [](Domain& d) { d.Invoke("OrnHot.Hostile", "LoopingToString"); }},
        {"loop in a coroutine resumed by Lua",
         [](Domain& d) { d.Invoke("OrnHot.Hostile", "LoopInCoroutine"); }},
        {"loop in a coroutine resumed with coroutine.resume",
         [](Domain& d) { d.Invoke("OrnHot.Hostile", "LoopInResumedCoroutine"); }},
        {"loop in a coroutine made by an earlier call",
         [](Domain& d) {
             d.Invoke("OrnHot.Hostile", "MakeLooper");
             d.Invoke("OrnHot.Hostile", "ResumeLooper");
         }},
        {"loop deep in the stack",
         [](Domain& d) {
             const Value depth[] = {Value(std::int64_t{50})};
             d.Invoke("OrnHot.Hostile", "Recurse", depth);
         }},
        {"loop in text run by the host", [](Domain& d) { d.RunText("while true do end", "=attack"); }},
        {"loop in a callback",
         [](Domain& d) {
             auto call = d.BeginInvoke(d.FindMethod("OrnHot.Hostile", "Callback", 0));
             call.Invoke(1);
             const auto cb = Callback<void()>::From(call.Result<Ref>(0));
             cb();
         }},
        {"loop in a coroutine resumed by the host",
         [](Domain& d) {
             auto call = d.BeginInvoke(d.FindMethod("OrnHot.Hostile", "Body", 0));
             call.Invoke(1);
             Coroutine co(d.State(), call.Result<Ref>(0));
             EXPECT_EQ(co.Resume(), Coroutine::Status::Suspended);
             co.Resume();
         }},
    };
    Domain d;
    d.SetTimeBudget(std::chrono::milliseconds(150));
    d.RunText(kHostile, "=OrnHot/Hostile.lua");
    for (const TimeAttack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        const auto start = Clock::now();
        try {
            attack.run(d);
            ADD_FAILURE() << "the call returned";
        } catch (const ScriptTimeoutError& e) {
            EXPECT_NE(e.Message().find("over its time budget of 150 ms"), std::string::npos) << e.Message();
            EXPECT_NE(std::string(e.what()).find("stack traceback:"), std::string::npos) << e.what();
        }
        // Generous: the budget plus the coarse clock's step, on a loaded machine.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
        // The next call is a new call with a whole budget, and it works.
        EXPECT_EQ(std::get<std::int64_t>(d.Invoke("OrnHot.Hostile", "Fine")), 42);
    }
}

TEST(ScriptWatchdog, TheStackShowsWhereTheLoopWasAndWorkWithinTheBudgetIsNotStopped) {
    Domain d;
    d.SetTimeBudget(std::chrono::milliseconds(600));
    d.RunText(kHostile, "=OrnHot/Hostile.lua");
    try {
        const Value depth[] = {Value(std::int64_t{3})};
        d.Invoke("OrnHot.Hostile", "Recurse", depth);
        FAIL() << "the call returned";
    } catch (const ScriptTimeoutError& e) {
        EXPECT_EQ(e.Location(), "OrnHot/Hostile.lua:15");
        // The loop's frame and the three calls that led to it.
        const std::string& stack = e.Traceback();
        EXPECT_NE(stack.find("OrnHot/Hostile.lua:15:"), std::string::npos) << stack;
        std::size_t calls = 0;
        for (std::size_t at = stack.find("Hostile.lua:16:"); at != std::string::npos;
             at = stack.find("Hostile.lua:16:", at + 1))
            ++calls;
        EXPECT_EQ(calls, 3u) << stack;
    }
    // Calls that each stay under the budget add up to more than it: none is stopped (os.clock is
    // processor time, which a loaded machine stretches, so each call takes well under a third).
    d.RunText("function Spin(ms) local t = os.clock() while os.clock() - t < ms / 1000 do end end");
    for (int i = 0; i < 5; ++i) d.RunText("Spin(150)");
    // No budget: nothing is stopped.
    d.SetTimeBudget(std::chrono::milliseconds(0));
    d.RunText("Spin(700)");
}

// A count hook makes the interpreter trace every instruction, so code within its budget must run
// with none; the hook a stopped call leaves on its threads goes at their next instruction.
TEST(ScriptWatchdog, CodeWithinItsBudgetRunsWithoutAHook) {
    Domain d;
    d.SetTimeBudget(std::chrono::milliseconds(150));
    lua_register(d.State(), "HookMask", [](lua_State* L) {
        lua_pushinteger(L, lua_gethookmask(L));
        return 1;
    });
    const char* check = R"lua(
      assert(HookMask() == 0, "main thread")
      assert(coroutine.wrap(function() return HookMask() end)() == 0, "wrapped coroutine")
      assert(select(2, coroutine.resume(coroutine.create(HookMask))) == 0, "resumed coroutine")
    )lua";
    d.RunText(check, "=check");
    d.RunText(kHostile, "=OrnHot/Hostile.lua");
    EXPECT_THROW(d.Invoke("OrnHot.Hostile", "LoopInCoroutine"), ScriptTimeoutError);
    d.RunText(check, "=check");
}

// A domain may be run by another thread than the one that made it, and outlive it.
TEST(ScriptWatchdog, StopsCallsOnTheThreadThatRunsThem) {
    Domain d;
    d.SetTimeBudget(std::chrono::milliseconds(150));
    d.RunText(kHostile, "=OrnHot/Hostile.lua");
    for (int round = 0; round < 2; ++round) {
        bool stopped = false;
        std::thread([&] {
            try {
                d.Invoke("OrnHot.Hostile", "Loop");
            } catch (const ScriptTimeoutError&) {
                stopped = true;
            }
        }).join();
        EXPECT_TRUE(stopped) << "round " << round;
    }
    EXPECT_THROW(d.Invoke("OrnHot.Hostile", "Loop"), ScriptTimeoutError);
}

// The watchdog's versions of resume and wrap behave as the library's: results, errors and the
// position a wrapped coroutine's error names.
TEST(ScriptWatchdog, CoroutinesKeepTheirResultsAndErrors) {
    Domain d;
    d.RunText(R"lua(
      local co = coroutine.create(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)
      local ok, sum = coroutine.resume(co, 1, 2)
      assert(ok and sum == 3)
      local ok2, twice = coroutine.resume(co, 5)
      assert(ok2 and twice == 10 and coroutine.status(co) == "dead")
      local ok3, dead = coroutine.resume(co)
      assert(not ok3 and dead == "cannot resume dead coroutine", dead)
      local gen = coroutine.wrap(function() for i = 1, 3 do coroutine.yield(i) end end)
      assert(gen() == 1 and gen() == 2 and gen() == 3)
      local f = coroutine.wrap(function() error("boom") end)
      local okf, e = pcall(function()
        f()
      end)
      assert(not okf and e == "wrap:13: wrap:11: boom", e)
      local okr, r = pcall(coroutine.resume, 42)
      assert(not okr and r:find("bad argument #1 to 'coroutine.resume' %(coroutine expected"), r)
    )lua",
              "=wrap");
}

TEST(ScriptMemoryBudget, AllocationsPastTheLimitFailAsNotEnoughMemoryAndTheDomainGoesOn) {
    struct MemoryAttack {
        const char* name;
        const char* source;
    };
    const MemoryAttack attacks[] = {
        {"one huge string", "local s = string.rep('x', 1 << 30)"},
        {"many held blocks", "Hold = {} for i = 1, 1e9 do Hold[i] = string.rep('x', 1 << 20) .. i end"},
        {"a table grown without end", "local t = {} for i = 1, 1e12 do t[i] = i end"},
        {"concatenation doubling", "local s = 'x' while true do s = s .. s end"},
    };
    constexpr std::size_t kLimit = std::size_t{64} << 20;
    Domain d;
    d.SetMemoryLimit(kLimit);
    d.SetTimeBudget(std::chrono::seconds(30));  // the memory limit must end these, not the clock
    for (const MemoryAttack& attack : attacks) {
        SCOPED_TRACE(attack.name);
        try {
            d.RunText(attack.source, "=attack");
            ADD_FAILURE() << "the allocation succeeded";
        } catch (const ScriptTimeoutError& e) {
            ADD_FAILURE() << e.what();
        } catch (const ScriptError& e) {
            EXPECT_NE(e.Message().find("not enough memory"), std::string::npos) << e.Message();
        }
        EXPECT_LE(d.MemoryInUse(), kLimit);
        d.RunText("Hold = nil collectgarbage()");
        EXPECT_LT(d.MemoryInUse(), std::size_t{4} << 20);
        d.RunText("local t = {} for i = 1, 1000 do t[i] = tostring(i) end assert(#t == 1000)");
    }
}
