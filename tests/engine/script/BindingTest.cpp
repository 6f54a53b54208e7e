/*
 * Runs Lua snippets in a Domain with C++ types bound to it and checks what crosses between the two
 * languages: calls, ownership, callbacks, errors and coroutine values. Bind registers the sample
 * types under Game, and each test starts from a fresh Domain, so Lua globals never carry over.
 * Many checks are asserts inside the snippets; a failing one leaves RunText as a ScriptError and
 * so fails the test. C++ objects that hold a Lua function depend on their Domain, and one test
 * destroys the Domain first to pin down what happens then.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/script/Script.h"

using namespace engine::script;

namespace {

enum class Color { Red = 1, Green = 2 };

// The constructors leave different values in n, so a test can tell which one ran: C() gives 0,
// C.New(4) gives 4 and C(3, 5) gives 15.
struct Counter {
    Counter() = default;
    explicit Counter(int start) : n(start) {}
    Counter(int a, int b) : n(a * b) {}
    int n = 0;
    int step = 1;
    std::string label = "c";

    // Scaling by step makes a field write from Lua visible in a later call: with n = 6 and step =
    // 10, Add(1) gives 16.
    void Add(int by) { n += by * step; }
    int Get() const { return n; }
    void Set(int v) { n = v; }
    std::string Describe(const std::string& prefix) const { return prefix + label + std::to_string(n); }
    // Each overload returns the name of its parameter type, so the result tells which one the
    // binding chose. Lua's 1 is an integer and picks int, while 1.5 picks double.
    std::string Take(int) { return "int"; }
    std::string Take(double) { return "number"; }
    std::string Take(const std::string&) { return "string"; }
    void Throw() { throw std::invalid_argument("counter refuses"); }
    Color Tint() const { return Color::Green; }
    static int Twice(int v) { return 2 * v; }
};

struct Special : Counter {
    int Bonus() const { return n + 100; }
};

// The two members differ in ownership: Lua can become a co-owner of shared, but owned lives inside
// the Registry, so a pointer to it is valid only as long as the Registry is.
struct Registry {
    std::shared_ptr<Counter> shared = std::make_shared<Counter>(5);
    Counter owned{9};
};

void Bind(Domain& d) {
    // The casts are needed because &Counter::Take alone names three functions. "readonly" has the
    // same getter as "value" but no setter, which is what makes an assignment to it an error.
    d.Class<Counter>("Game.Counter")
        .Constructor<>()
        .Constructor<int>()
        .Constructor<int, int>()
        .Method<&Counter::Add>("Add")
        .Method<&Counter::Describe>("Describe")
        .Overloads<static_cast<std::string (Counter::*)(int)>(&Counter::Take),
                   static_cast<std::string (Counter::*)(double)>(&Counter::Take),
                   static_cast<std::string (Counter::*)(const std::string&)>(&Counter::Take)>("Take")
        .Method<&Counter::Throw>("Throw")
        .Method<&Counter::Tint>("Tint")
        .Property<&Counter::Get, &Counter::Set>("value")
        .Property<&Counter::Get>("readonly")
        .Field<&Counter::step>("step")
        .Static<&Counter::Twice>("Twice")
        .Constant("Max", 100);
    // Base<Counter> lets a Special use value and Add from Lua. It works in that direction only:
    // Bonus refuses a plain Counter.
    d.Class<Special>("Game.Special").Constructor<>().Base<Counter>().Method<&Special::Bonus>("Bonus");
    d.Enum<Color>("Game.Color", {{"Red", Color::Red}, {"Green", Color::Green}});
}

}  // namespace

TEST(ScriptBinding, ClassesConstructCallAndExposeMembers) {
    Domain d;
    Bind(d);
    // The steps build on each other: b goes from 4 to 6 to 16 and is then set to 3, which Describe
    // shows as "#c3". Calls such as pcall(b.Add, "notacounter", 1) use a dot so that a wrong self
    // can be passed. The error texts are matched as Lua patterns, hence %( and %) for literal
    // brackets.
    d.RunText(R"lua(
      local C = Game.Counter
      local a, b, c = C(), C.New(4), C(3, 5)
      assert(a.value == 0 and b.value == 4 and c.value == 15)
      b:Add(2); assert(b.value == 6)
      b.step = 10; b:Add(1); assert(b.value == 16 and b.step == 10)
      b.value = 3; assert(b.readonly == 3)
      assert(b:Describe("#") == "#c3")
      assert(b:Take(1) == "int" and b:Take(1.5) == "number" and b:Take("s") == "string")
      assert(C.Twice(21) == 42 and C.Max == 100)
      assert(b:Tint() == Game.Color.Green and Game.Color.Red == 1)
      local ok, err = pcall(function() b.readonly = 1 end)
      assert(not ok and err:find("cannot set 'readonly' on Game.Counter"), err)
      ok, err = pcall(function() b:Take({}) end)
      assert(not ok and err:find("no overload of 'Take' accepts %(Game.Counter, table%)"), err)
      ok, err = pcall(C.New, "x")
      assert(not ok and err:find("no overload"), err)
      ok, err = pcall(b.Describe, b, {})
      assert(not ok)
      ok, err = pcall(b.Add, "notacounter", 1)
      assert(not ok and err:find("Game.Counter expected"), err)
      local s = Game.Special()
      s.value = 7; s:Add(1)
      assert(s:Bonus() == 108 and s.value == 8)
      ok = pcall(Game.Special.Bonus, b)
      assert(not ok, "a base object is not a derived one")
      assert(tostring(b):find("^Game.Counter: "))
    )lua");
}

TEST(ScriptBinding, ExceptionsBecomeLuaErrorsWithTheirMessageAndLine) {
    Domain d;
    Bind(d);
    try {
        d.RunText("local c = Game.Counter()\n\nc:Throw()\n", "@OrnHot/Thrower.lua");
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Location(), "OrnHot/Thrower.lua:3");
        EXPECT_NE(e.Message().find("counter refuses"), std::string::npos) << e.Message();
        EXPECT_NE(e.Traceback().find("OrnHot/Thrower.lua:3"), std::string::npos);
    }
    // An int is no std::exception and carries no message, so the Lua error has a fixed text. In
    // the pattern that looks for it, %+ stands for a literal plus, since a bare + means
    // repetition.
    d.Function("ThrowInt", [] { throw 42; });
    d.RunText("local ok, err = pcall(ThrowInt); assert(not ok and err:find('unknown C%+%+ exception'), err)");
    // Lua code can catch it like any Lua error, and the domain stays usable.
    d.RunText(
        "local ok, err = pcall(function() Game.Counter():Throw() end); assert(not ok and "
        "err:find('refuses'))");
}

TEST(ScriptBinding, OwnershipOfPushedObjects) {
    Domain d;
    Bind(d);
    Registry reg;
    // A weak pointer watches the object without owning it; once reg.shared is reset, only Lua's
    // share can keep it from expiring.
    std::weak_ptr<Counter> weak = reg.shared;
    // The C++ type passed to Set decides the ownership: a shared_ptr is shared, a raw pointer is
    // borrowed and a value is copied. That is why writing 70 to the copy leaves reg.owned at 60.
    d.Set("shared", reg.shared);
    d.Set("borrowed", &reg.owned);
    d.Set("copy", reg.owned);
    d.RunText("shared.value = 50; borrowed.value = 60; copy.value = 70");
    EXPECT_EQ(reg.shared->n, 50);
    EXPECT_EQ(reg.owned.n, 60);  // the borrowed pointer is the C++ object; the copy is not
    reg.shared.reset();
    EXPECT_FALSE(weak.expired());  // Lua still shares it
    // Clearing the global only makes the object unreachable. Lua gives up its share when the
    // collector finalizes it, so the collection has to be forced before the weak pointer is
    // checked.
    d.RunText("shared = nil; collectgarbage(); collectgarbage()");
    EXPECT_TRUE(weak.expired());
    d.RunText("assert(borrowed == borrowed and borrowed ~= copy)");
}

TEST(ScriptBinding, SharedPointersComeBackAsOwners) {
    Domain d;
    Bind(d);
    auto counter = std::make_shared<Counter>(1);
    std::shared_ptr<Counter> seen;
    // The callback stores its argument, which comparing seen with counter then shows to be the
    // same object and not a copy. An object made by Game.Counter() in Lua has no shared_ptr to
    // hand out, so the same call fails for it.
    d.Function("Keep", [&](std::shared_ptr<Counter> c) { seen = std::move(c); });
    d.Set("c", counter);
    d.RunText("Keep(c)");
    EXPECT_EQ(seen, counter);
    d.RunText(
        "local ok = pcall(Keep, Game.Counter()); assert(not ok, 'a Lua-owned object has no shared owner')");
}

TEST(ScriptRedirection, FirstRegistrationWinsBeforeOrAfterTheBinding) {
    Domain d;
    auto first = [](lua_State* L) -> int {
        lua_pushliteral(L, "first");
        return 1;
    };
    auto second = [](lua_State* L) -> int {
        lua_pushliteral(L, "second");
        return 1;
    };
    // The name is accepted although no class exists yet; the entry waits for Bind. The unary plus
    // turns the captureless lambda into a plain function pointer, and the returned bool says
    // whether this registration won.
    EXPECT_TRUE(d.Redirect("Game.Counter.Twice", +first));
    EXPECT_FALSE(d.Redirect("Game.Counter.Twice", +second));
    Bind(d);  // the binding of Twice comes later and is shadowed
    d.RunText("assert(Game.Counter.Twice(1) == 'first')");

    // A redirection after the binding replaces it too; a method works the same way.
    EXPECT_TRUE(d.Redirect("Game.Counter.Add", +second));
    // Each name has its own winner: for Add the handler called second was registered first, so it
    // stays.
    EXPECT_FALSE(d.Redirect("Game.Counter.Add", +first));
    d.RunText("assert(Game.Counter():Add(1) == 'second')");
    d.RunText("assert(Game.Counter.Max == 100 and Game.Counter(2).value == 2)");
}

TEST(ScriptRedirection, ARedirectedPropertyIsCalledForReadsAndWritesNotHandedOutAsAMethod) {
    Domain d;
    // One handler serves a property's read (self) and its write (self, value).
    auto handler = [](lua_State* L) -> int {
        // The argument count tells the two uses apart: one value on the stack is a read, two are a
        // write. The write keeps the value in a global for the snippet to check and returns 0, as
        // an assignment has no result.
        if (lua_gettop(L) >= 2) {
            lua_pushvalue(L, 2);
            lua_setglobal(L, "written");
            return 0;
        }
        lua_pushliteral(L, "redirected");
        return 1;
    };
    EXPECT_TRUE(d.Redirect("Game.Counter.readonly", +handler));  // before the binding
    Bind(d);
    EXPECT_TRUE(d.Redirect("Game.Counter.value", +handler));  // after it
    // The assignment c.value = 9 reaches only the handler, so the C++ object keeps its 4. Add(2)
    // then makes it 6, which Describe confirms with '#c6'.
    d.RunText(R"lua(
      local c = Game.Counter(4)
      assert(c.readonly == 'redirected', tostring(c.readonly))
      assert(c.value == 'redirected', tostring(c.value))
      c.value = 9
      assert(written == 9, tostring(written))
      -- Unredirected members are as before: a field, a method, a getter of the base chain.
      c:Add(2)
      assert(c.step == 1 and c:Describe('#') == '#c6')
    )lua");
}

TEST(ScriptCallback, LuaFunctionsBecomeTypedStdFunctions) {
    Domain d;
    Bind(d);
    // Both are declared after the Domain and are therefore destroyed before it, so the Lua
    // functions they hold are released while it still exists.
    std::function<int(int, int)> compare;
    std::function<void(Counter*)> visit;
    d.Function("Store", [&](std::function<int(int, int)> f, std::function<void(Counter*)> g) {
        compare = std::move(f);
        visit = std::move(g);
    });
    d.RunText(R"lua(
      visited = 0
      Store(function(a, b) return a - b end, function(c) visited = c.value end)
    )lua");
    ASSERT_TRUE(compare && visit);
    EXPECT_EQ(compare(10, 3), 7);
    Counter c(33);
    visit(&c);
    d.RunText("assert(visited == 33)");

    // These replacements fail in two ways: the first runs to its end but returns text where an int
    // is due, the second raises an error while it runs. Both reach the C++ caller as ScriptError.
    d.RunText("Store(function() return 'text' end, function() error('inside') end)");
    EXPECT_THROW(compare(1, 2), ScriptError);  // the result does not fit int
    try {
        visit(&c);
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.Message().find("inside"), std::string::npos);
    }
    // A nil argument becomes an empty std::function, so C++ can test for a missing callback
    // instead of failing when it calls one.
    d.RunText("Store(nil, nil)");
    EXPECT_FALSE(compare);

    // Callback::From for an explicit wrap; the function survives the Lua variable.
    d.RunText("function Twice(x) return x * 2 end");
    // lua_getglobal leaves the function on the stack, and Ref::Pop takes it from there into a
    // reference of its own. That reference keeps the function alive once the global is cleared and
    // garbage is collected.
    lua_getglobal(d.State(), "Twice");
    auto twice = Callback<double(double)>::From(Ref::Pop(d.State()));
    d.RunText("Twice = nil; collectgarbage()");
    EXPECT_EQ(twice(4.5), 9.0);
}

TEST(ScriptBinding, ListsAndPairsCrossAsTables) {
    Domain d;
    using Pair = std::pair<int, int>;
    std::function<int(Pair, Pair)> compare;
    d.Function("Sum", [](const std::vector<int>& v) {
        int s = 0;
        for (int x : v) s += x;
        return s;
    });
    // For n = 3 this gives 0, 2, 4. Lua counts from 1, so the last element is e[3].
    d.Function("Evens", [](int n) {
        std::vector<int> out;
        for (int i = 0; i < n; ++i) out.push_back(2 * i);
        return out;
    });
    // Each pair reaches the Lua function as a table with the fields Key and Value. For {1, 10} and
    // {2, 4} it computes 10 - 4 + 1 = 7.
    d.Function("Keep", [&](std::function<int(Pair, Pair)> f) { compare = std::move(f); });
    d.RunText(R"lua(
      assert(Sum({1, 2, 3}) == 6 and Sum({}) == 0)
      local e = Evens(3); assert(#e == 3 and e[3] == 4)
      assert(not pcall(Sum, {1, "x"}))
      Keep(function(a, b) return a.Value - b.Value + a.Key end)
    )lua");
    EXPECT_EQ(compare({1, 10}, {2, 4}), 7);
}

TEST(ScriptBinding, NamedValueMapsCrossAsTablesWithTheirValuesTypes) {
    Domain d;
    using Named = std::variant<bool, std::int64_t, double, std::string>;
    using Map = std::map<std::string, Named>;
    Map seen;
    std::function<void(Map)> handler;
    d.Function("Send", [&](const Map& m) { seen = m; });
    d.Function("OnPayload", [&](std::function<void(Map)> f) { handler = std::move(f); });
    // Lua keeps integers and floats apart, so 3 must arrive as int64 and 0.5 as double. The
    // handler counts the entries with pairs because # does not count string keys, and it sets
    // received so that C++ can tell it ran to its end.
    d.RunText(R"lua(
      Send({level = 3, ratio = 0.5, name = "boss", won = false})
      OnPayload(function(p)
        assert(math.type(p.level) == "integer" and p.level == 7, tostring(p.level))
        assert(math.type(p.ratio) == "float" and p.ratio == 2.5)
        assert(p.name == "gate" and p.won == true)
        local n = 0
        for _ in pairs(p) do n = n + 1 end
        assert(n == 4)
        received = true
      end)
    )lua");
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(std::get<std::int64_t>(seen.at("level")), 3);
    EXPECT_EQ(std::get<double>(seen.at("ratio")), 0.5);
    EXPECT_EQ(std::get<std::string>(seen.at("name")), "boss");
    EXPECT_FALSE(std::get<bool>(seen.at("won")));
    // C++ handing a map to a Lua handler: a plain table with the same types.
    ASSERT_TRUE(handler);
    // The spelled-out types fix which alternative each value takes, instead of leaving that to the
    // conversion rules for literals. The handler depends on it, as it checks for an integer 7 and
    // a float 2.5.
    handler(Map{{"level", std::int64_t{7}}, {"ratio", 2.5}, {"name", std::string("gate")}, {"won", true}});
    d.RunText("assert(received)");
    // The variant alone: the first alternative whose type the value has.
    d.Function("Kind", [](Named v) { return static_cast<int>(v.index()); });
    // The results are positions in Named: bool 0, int64 1, double 2, string 3. '2' stays a string
    // even though Lua could convert it to a number.
    d.RunText("assert(Kind(true) == 0 and Kind(2) == 1 and Kind(2.0) == 2 and Kind('2') == 3)");
    d.RunText("local ok, e = pcall(Kind, {}); assert(not ok and e:find('bad argument #1'), e)");
}

TEST(ScriptRedirection, AHandlerSeesTheInterpretedCallStack) {
    Domain d;
    std::string logged;
    d.Function("CLog.LogStackTrace", [&](const std::string& m) { logged = "binding: " + m; });
    // This handler takes typed arguments after the lua_State and may capture, unlike the plain
    // function pointers used for other redirections. It needs the state to read the stack of the
    // calling script.
    d.Redirect("CLog.LogStackTrace",
               [&](lua_State* L, const std::string& m) { logged = m + "\n" + Domain::CallStack(L); });
    d.RunText("local function Deep() CLog.LogStackTrace('hello') end\nDeep()\n", "@OrnHot/Log.lua");
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(logged.rfind("hello\nstack traceback:", 0), 0u) << logged;
    EXPECT_NE(logged.find("OrnHot/Log.lua:1: in"), std::string::npos) << logged;
    EXPECT_NE(logged.find("OrnHot/Log.lua:2: in main chunk"), std::string::npos) << logged;
}

// C++ calling a Lua function is outside any protected call: an argument the domain cannot push
// must come back as an exception of the call, not end the process.
struct Unbound {
    int n = 0;
};

TEST(ScriptCallback, AnArgumentOfATypeTheDomainHasNotBoundIsAScriptError) {
    Domain d;
    Bind(d);
    std::function<void(int, Unbound*)> byPointer;
    std::function<int(std::string, Unbound)> byValue;
    d.Function("Store",
               [&](std::function<void(int, Unbound*)> f, std::function<int(std::string, Unbound)> g) {
                   byPointer = std::move(f);
                   byValue = std::move(g);
               });
    d.RunText(
        "calls = 0; Store(function() calls = calls + 1 end, function() calls = calls + 1; return 1 end)");
    Unbound u;
    lua_State* L = d.State();
    // The stack height before the calls is the reference for both rounds. The 7 comes before the
    // argument that cannot be pushed, so a failed call could leave it behind, and the height check
    // would show that.
    const int top = lua_gettop(L);
    for (int round = 0; round < 2; ++round) {  // twice: the first failure leaves nothing behind
        try {
            byPointer(7, &u);
            FAIL() << "an unbound argument was pushed";
        } catch (const ScriptError& e) {
            EXPECT_NE(e.Message().find("not bound in this domain"), std::string::npos) << e.Message();
            EXPECT_NE(e.Message().find("Unbound"), std::string::npos) << "the message names the C++ type";
        }
        EXPECT_THROW(byValue("x", u), ScriptError);
        EXPECT_EQ(lua_gettop(L), top);
    }
    // Four calls were tried, two in each round, and each must fail before the Lua function is
    // entered.
    d.RunText("assert(calls == 0, 'the Lua function must not run')");
    // Bound and plain arguments still go through.
    std::function<void(Counter*)> visit;
    d.Function("Keep", [&](std::function<void(Counter*)> f) { visit = std::move(f); });
    d.RunText("Keep(function(c) seen = c.value end)");
    Counter c(12);
    visit(&c);
    d.RunText("assert(seen == 12)");
}

TEST(ScriptCallback, OutlivingTheDomainIsAnErrorNotACrash) {
    // Declared outside the block so that it outlives the Domain whose function it holds.
    std::function<void()> f;
    {
        Domain d;
        d.Function("Store", [&](std::function<void()> g) { f = std::move(g); });
        d.RunText("Store(function() end)");
    }
    EXPECT_THROW(f(), std::logic_error);
    f = nullptr;  // releasing it after the domain is gone is harmless too
}

TEST(ScriptCoroutine, YieldsFromBindingsAndResumesWithValues) {
    Domain d;
    Coroutine* driver = nullptr;
    // L is the state of the calling coroutine, not the main one, which is how Coroutine::Of can
    // find the object that drives it. Yield{1} hands the one value just pushed to whoever resumed
    // the coroutine.
    d.Function("Await", [&](lua_State* L, int ticket) {
        driver = Coroutine::Of(L);
        lua_pushinteger(L, ticket);
        return Yield{1};
    });
    d.RunText(R"lua(
      function Body(start)
        local got = Await(start)
        local again = Await(got + 1)
        return "done " .. again
      end
      function Broken() Await(1); error("late failure") end
    )lua");
    lua_getglobal(d.State(), "Body");
    // Values pushed before the first Resume are the arguments of Body; later ones become the
    // result of the Await that is waiting. So 10 comes back as 10, 20 becomes got and comes back
    // as 21, and 30 becomes again and ends in "done 30". A finished coroutine refuses another
    // Resume.
    Coroutine co(d.State(), Ref::Pop(d.State()));
    co.Push(10);
    ASSERT_EQ(co.Resume(), Coroutine::Status::Suspended);
    EXPECT_EQ(co.Result<int>(0), 10);
    EXPECT_EQ(driver, &co);  // the binding finds the object that resumes its coroutine
    EXPECT_EQ(Coroutine::Of(d.State()), nullptr);
    co.Push(20);
    ASSERT_EQ(co.Resume(), Coroutine::Status::Suspended);
    EXPECT_EQ(co.Result<int>(0), 21);
    co.Push(30);
    ASSERT_EQ(co.Resume(), Coroutine::Status::Finished);
    EXPECT_EQ(co.Result<std::string>(0), "done 30");
    EXPECT_THROW(co.Resume(), std::logic_error);

    lua_getglobal(d.State(), "Broken");
    Coroutine broken(d.State(), Ref::Pop(d.State()));
    EXPECT_EQ(broken.Resume(), Coroutine::Status::Suspended);
    try {
        // The first Resume stops inside Await; this one returns from it and runs into the error,
        // so the failure comes from a coroutine that had already yielded.
        broken.Resume();
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.Message().find("late failure"), std::string::npos);
        EXPECT_NE(e.Traceback().find("Broken"), std::string::npos) << e.Traceback();
    }
    EXPECT_EQ(broken.GetStatus(), Coroutine::Status::Failed);
}

TEST(ScriptCoroutine, DroppedWhileSuspendedReleasesItsValues) {
    Domain d;
    struct Probe {
        std::shared_ptr<int> alive = std::make_shared<int>(1);
    };
    d.Class<Probe>("Probe").Constructor<>();
    // Watches the pointer inside the Probe that the suspended coroutine holds in a local; it can
    // expire only when that Probe is destroyed.
    std::weak_ptr<int> watch;
    d.Function("Watch", [&](Probe& p) { watch = p.alive; });
    d.RunText(
        "function Hold() local p <close> = setmetatable({}, {__close = function() closed = true end})\n"
        "local probe = Probe(); Watch(probe); coroutine.yield() end");
    {
        // The inner block ends the Coroutine's life while it is still suspended. Lua's collector
        // does not run the __close handler of an abandoned coroutine, so closed becomes true only
        // if destroying the object closes the coroutine.
        lua_getglobal(d.State(), "Hold");
        Coroutine co(d.State(), Ref::Pop(d.State()));
        ASSERT_EQ(co.Resume(), Coroutine::Status::Suspended);
        EXPECT_FALSE(watch.expired());
    }
    d.RunText("collectgarbage(); collectgarbage(); assert(closed)");
    EXPECT_TRUE(watch.expired());
}

namespace {
struct Disposable {
    virtual ~Disposable() = default;
    virtual int Size() = 0;
    virtual void Dispose() = 0;
};
// The numbers given to Invoke are positions in the list from GetAdaptMethods, so the list and the
// overrides must keep the same order: 0 is Size and 1 is Dispose.
struct LuaDisposable : Disposable, Adaptor {
    using Adaptor::Adaptor;
    std::span<const AdaptMethod> GetAdaptMethods() const override {
        // The array is static because the returned span only points at it; a local array would be
        // gone when the function returns.
        static const AdaptMethod methods[] = {{"Size", 0}, {"Dispose", 0}};
        return methods;
    }
    std::string CompiledBaseName() const override { return "System.IDisposable"; }
    int Size() override { return Invoke<int>(0); }
    void Dispose() override { Invoke<void>(1); }
    using Adaptor::LookupCount;
};
}  // namespace

TEST(ScriptAdaptor, ForwardsOnceResolvedAndNamesMissingMethods) {
    Domain d;
    d.RunText(R"lua(
      local Res = Class("OrnHot.Res")
      function Res:ctor() self.size = 3; self.disposed = 0 end
      function Res:Size() return self.size end
      local Half = Class("OrnHot.Half")
      function Half:Size() return 1 end
    )lua");
    // Instantiate runs ctor, which sets the size of 3 that Size reads back.
    LuaDisposable res(d.Instantiate("OrnHot.Res"));
    EXPECT_EQ(res.Size(), 3);
    EXPECT_EQ(res.Size(), 3);
    EXPECT_EQ(res.LookupCount(), 1);  // the second call used the cached handle
    try {
        res.Dispose();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "can't find the method: OrnHot.Res.Dispose:System.IDisposable, paramCount=0");
    }
    // Dispose is added to the class after the instance exists and after one lookup has failed. The
    // next call must still find it, so a failed lookup may not be remembered as final.
    d.RunText("function OrnHot.Res:Dispose() self.disposed = self.disposed + 1 end");
    res.Dispose();
    res.Instance().Push(d.State());
    lua_getfield(d.State(), -1, "disposed");
    EXPECT_EQ(lua_tointeger(d.State(), -1), 1);
    // Removes both the field value and the instance pushed before it, leaving the stack as it was.
    lua_pop(d.State(), 2);
}

#if ORN_ASSERTS
namespace {
// The counter is at namespace scope because the handler is a plain function and cannot capture a
// local.
int imbalances = 0;
void CountImbalance(const char*, int, int) {
    ++imbalances;
}
}  // namespace

TEST(ScriptStackCheck, UnbalancedBindingsAreCaughtInDebugBuilds) {
    Domain d;
    struct Thing {};
    d.Class<Thing>("Thing")
        .Constructor<>()
        .RawMethod("Leaky",
                   [](lua_State* L) -> int {
                       lua_pushinteger(L, 1);
                       lua_pushinteger(L, 2);
                       return 1;  // pushed two, claims one
                   })
        .RawMethod("Fine", [](lua_State* L) -> int {
            lua_pushinteger(L, 1);
            return 1;
        });
    // With this handler in place an imbalance is counted and the script runs on, so both outcomes
    // can be checked within this process.
    SetStackImbalanceHandler(&CountImbalance);
    imbalances = 0;
    d.RunText("local t = Thing(); t:Fine()");
    EXPECT_EQ(imbalances, 0);
    d.RunText("Thing():Leaky()");
    EXPECT_EQ(imbalances, 1);
    // Passing null takes the counting handler out again; with it still installed, the call in the
    // death test would only be counted and the process would not end.
    SetStackImbalanceHandler(nullptr);
    // The watchdog's timer is a second thread: the child must start afresh, not fork mid-run.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(d.RunText("Thing():Leaky()"), "stack imbalance in Leaky");
}
#endif
