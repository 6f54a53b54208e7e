/*
 * Checks that Lua functions and C++ coroutine tasks can await each other, and how results, errors
 * and a stop cross between them. The fixture creates the task manager, registers the bindings and
 * adds two compiled tasks under Test for Lua to await. A test defines Lua functions in a chunk,
 * fetches one by its global name and either drives it through AwaitLua and RunToEnd or runs it as
 * a root and steps the frames itself. The last test checks the shell's bound classes with asserts
 * inside one Lua chunk.
 */
#include "shell/script/LuaTasks.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "engine/core/Log.h"
#include "engine/core/SceneObject.h"
#include "shell/script/bindings/AppILRRegister.h"
#include "shell/tasks/Tasks.h"
#include "tests/support/engine/EngineFixture.h"

namespace Orn {
namespace {

using engine::script::Ref;
using Tasks::CTask;

// The wait comes first so that the Lua caller really has to suspend; a task that was already
// finished would let it continue at once.
CTask<int> DoubleLater(int value) {
    co_await Tasks::RoutineBase::WaitForNextFrame();
    co_return value * 2;
}

// Throws after the wait, so the error appears on a later frame and must travel through the await,
// not out of the call to Test.FailLater.
CTask<int> FailLater() {
    co_await Tasks::RoutineBase::WaitForNextFrame();
    throw std::runtime_error("compiled task failed");
}

class LuaTasksTest : public engine::test::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        CTaskMgr::Create();
        AppILRRegister().InitInterpreter(domain);
        // Both test tasks return CTask<int>, which needs a Lua class of its own before Lua can
        // hold one.
        LuaTasks::BindTask<int>(domain, "Test.CTaskInt");
        domain.Function("Test.DoubleLater", &DoubleLater);
        domain.Function("Test.FailLater", &FailLater);
    }

    Ref Global(const char* name) {
        lua_getglobal(domain.State(), name);
        return Ref::Pop(domain.State());
    }
    double Number(const char* name) {
        lua_getglobal(domain.State(), name);
        const double value = lua_tonumber(domain.State(), -1);
        lua_pop(domain.State(), 1);
        return value;
    }
    // Runs `task` as a root; the error that stopped it, or nullptr once it finished.
    std::exception_ptr RunToEnd(CTask<> task, int maxFrames = 20) {
        // The completion callback writes these two locals by reference. A null error means success
        // only when done is true; running out of frames also leaves it null, and the check after
        // the loop reports that.
        bool done = false;
        std::exception_ptr error;
        CTaskMgr::I->GetRoutineManager().Run(task, [&](std::exception_ptr e) {
            error = e;
            done = true;
        });
        // The loop looks at done before it steps, so a task that ended inside Run costs no frame.
        for (int i = 0; i < maxFrames && !done; ++i) StepFrames(1);
        EXPECT_TRUE(done) << "the task did not end";
        return error;
    }
    // An exception_ptr can be read only by rethrowing it. A null one gives a fixed text, so a
    // failed search in a test prints something readable.
    static std::string Message(std::exception_ptr error) {
        try {
            if (error) std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no error>";
    }

    engine::script::Domain domain;
    engine::LogCapture log;
};

// The coroutine frame keeps domain and result as references, so the caller's objects must live
// until the task has ended. The function is taken by value, which keeps it alive across the
// suspension. If the Lua side fails, co_await throws and result is left untouched.
CTask<> AwaitLua(engine::script::Domain& domain, Ref function, double& result) {
    Ref value = co_await LuaTasks::Start(domain, function);
    value.Push(domain.State());
    result = lua_tonumber(domain.State(), -1);
    lua_pop(domain.State(), 1);
}

TEST_F(LuaTasksTest, LuaAwaitsCompiledTasksAndCompiledCodeAwaitsLua) {
    domain.RunText(R"(
function Body()
  local a = Orn.Await(Test.DoubleLater(5))         -- suspends for a frame
  Orn.Await(Orn.RoutineBase.Continue())             -- already finished: continues at once
  local b = Orn.Await(Test.DoubleLater(a))
  return a + b
end
)");
    double result = 0;
    EXPECT_EQ(RunToEnd(AwaitLua(domain, Global("Body"), result)), nullptr);
    // a = 5 * 2 = 10 and b = 10 * 2 = 20, so Body returns 30.
    EXPECT_EQ(result, 30);
}

TEST_F(LuaTasksTest, LuaTaskRunsAsRootFromLua) {
    domain.RunText(R"(
finished = 0
Orn.RunAsync(function(n)
  for i = 1, n do Orn.Await(Orn.RoutineBase.WaitForNextFrame()) end
  finished = n
end, 3)
)");
    // RunAsync has returned while the function waits at its first await, so the last line of the
    // function has not run yet.
    EXPECT_EQ(Number("finished"), 0);
    // Three waits need three frames or so; five leave a margin.
    for (int i = 0; i < 5; ++i) StepFrames(1);
    EXPECT_EQ(Number("finished"), 3);
}

TEST_F(LuaTasksTest, ErrorsStopTheTreeBothWays) {
    domain.RunText(R"(
reached = false
function LuaFails() Orn.Await(Orn.RoutineBase.WaitForNextFrame()) error("lua task failed") end
function AwaitsFailingCompiled() Orn.Await(Test.FailLater()) reached = true end
function YieldsBare() coroutine.yield(1) end
function AwaitsNonTask() Orn.Await(42) end
function AwaitsInOwnCoroutine()
  return coroutine.wrap(function() return Orn.Await(Orn.RoutineBase.WaitForNextFrame()) end)()
end
)");
    double unused = 0;
    const std::string luaError = Message(RunToEnd(AwaitLua(domain, Global("LuaFails"), unused)));
    EXPECT_NE(luaError.find("lua task failed"), std::string::npos) << luaError;
    EXPECT_NE(luaError.find("text:3:"), std::string::npos) << luaError;

    // The awaiting Lua line comes first, then the awaited task's own error, then the Lua stack.
    const std::string awaitError =
        Message(RunToEnd(AwaitLua(domain, Global("AwaitsFailingCompiled"), unused)));
    EXPECT_TRUE(awaitError.starts_with("text:4: Orn.Await failed: compiled task failed\nstack traceback:"))
        << awaitError;
    EXPECT_NE(awaitError.find("in function 'AwaitsFailingCompiled'"), std::string::npos) << awaitError;
    lua_getglobal(domain.State(), "reached");
    // A failed await raises in Lua, so the statement after it must not have run.
    EXPECT_FALSE(lua_toboolean(domain.State(), -1));
    lua_pop(domain.State(), 1);

    // A plain coroutine.yield is not an await; the error has to point the script's writer to
    // Orn.Await.
    EXPECT_NE(Message(RunToEnd(AwaitLua(domain, Global("YieldsBare"), unused))).find("Orn.Await"),
              std::string::npos);
    EXPECT_NE(Message(RunToEnd(AwaitLua(domain, Global("AwaitsNonTask"), unused))).find("takes a task"),
              std::string::npos);
    // The main chunk runs outside a Lua task, so awaiting there is an error even for a task that
    // has already finished.
    EXPECT_THROW(domain.RunText("Orn.Await(Orn.RoutineBase.Continue())"), engine::script::ScriptError);
    // A coroutine of the task's own making cannot carry the await to the task runtime: the task
    // fails at that line instead of going on with the runtime's marker as a value.
    const std::string nested = Message(RunToEnd(AwaitLua(domain, Global("AwaitsInOwnCoroutine"), unused)));
    EXPECT_NE(nested.find("the hot-fix task's own coroutine"), std::string::npos) << nested;
    EXPECT_NE(nested.find("text:8:"), std::string::npos) << nested;
}

TEST_F(LuaTasksTest, StoppingALuaTaskClosesItsCoroutine) {
    // Lua runs __close when the variable's scope ends or its coroutine is closed, not when a
    // suspended coroutine is merely collected. The flag therefore tells a closed coroutine from a
    // dropped one.
    domain.RunText(R"(
closed = false
function Forever()
  local guard <close> = setmetatable({}, { __close = function() closed = true end })
  while true do Orn.Await(Orn.RoutineBase.WaitForNextFrame()) end
end
)");
    CTaskMgr::I->GetRoutineManager().Run(LuaTasks::StartVoid(domain, Global("Forever")));
    // Lets the endless loop suspend and resume a few times, so that the stop meets it in the
    // middle of an await.
    StepFrames(3);
    CTaskMgr::I->StopAll();
    StepFrames(1);
    lua_gc(domain.State(), LUA_GCCOLLECT);
    lua_getglobal(domain.State(), "closed");
    EXPECT_TRUE(lua_toboolean(domain.State(), -1));
    lua_pop(domain.State(), 1);
}

}  // namespace
}  // namespace Orn

namespace Orn {
namespace {

// The shell's bound classes as hot-fix code uses them.
TEST_F(LuaTasksTest, ShellClassesAreReachableFromHotFixCode) {
    // A failing assert raises out of RunText and fails the test. SetUp creates a CTaskMgr but no
    // AssetbundleMgr, which is why one Current() must be non-nil and the other nil.
    domain.RunText(R"(
local object = engine.SceneObject.Create("Probe")
local node = object:GetNode()
node.localPosition = Vector3(1, 2, 3)
assert(node.localPosition.y == 2)
assert(node:GetSceneObject().name == "Probe")
object.name = "Renamed"
assert(engine.SceneObject.Find("Renamed") ~= nil)
assert(Orn.SceneObjectExtension.IsVisible(object) == true)
assert(Orn.CTaskMgr.Current() ~= nil)
assert(Orn.AssetbundleMgr.Current() == nil)
assert(Orn.Settings.HotFixName == "OrnHot")
-- A C++ exception arrives as a Lua error with its message.
local ok, message = pcall(Orn.Settings.PlatformName)
assert(not ok and message:find("no device is open"))
assert(engine.Time.GetFrameCount() >= 0)
assert(type(Orn.VersionCheckMgr.getSizeString(2048)) == "string")
assert(Orn.RoutineBase.Continue():IsCompleted())
)");
    // The rename made in Lua has to be visible to a lookup from C++.
    EXPECT_NE(engine::SceneObject::Find("Renamed"), nullptr);
}

}  // namespace
}  // namespace Orn
