/*
 * Drives the Lua host from C++ through a fresh Domain wherever a test needs one, so no script
 * state carries over. Lua source enters as text through RunText, or compiled by test::Package and
 * loaded with LoadPackage; the tests then find types and methods by name, call them and look at
 * results, errors and the Lua stack. Many checks are written in Lua itself: a failed assert raises
 * inside RunText, and the exception that leaves it fails the test. The last two tests need no
 * Domain and exercise the package byte format and the compiler alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/script/Script.h"
#include "tests/engine/script/ScriptFixture.h"

using namespace engine::script;

namespace {

const char* kMain = R"lua(
local Main = Class("OrnHot.Main")
Main.frames = 0
function Main.Start() Main.started = true end
function Main.Update(dt)
  Main.frames = Main.frames + 1
  Main.last = dt
end
function Main.Fail(why)
  error("failed: " .. why)
end
function Main.Pair() return 7, "seven" end
return Main
)lua";

}  // namespace

TEST(ScriptSandbox, OffersNoFileProcessOrBinaryLoading) {
    Domain d;
    // Each expression must be nil in a fresh domain.
    for (const char* absent : {"io", "package", "dofile", "loadfile", "string.dump", "os.execute", "os.exit",
                               "os.getenv", "os.remove", "os.rename", "os.tmpname", "debug.getregistry",
                               "debug.sethook", "debug.setupvalue", "debug.setmetatable"}) {
        SCOPED_TRACE(absent);
        // A dotted name indexes its table first, so os, string and debug must themselves exist:
        // were os nil, the check of os.execute would raise instead of passing.
        d.RunText(std::string("assert(") + absent + " == nil)");
    }
    d.RunText("assert(os.time() and os.clock() and debug.traceback and debug.getinfo)");
    d.RunText("local f = assert(load('return 1 + 2')); assert(f() == 3)");
}

TEST(ScriptSandbox, LoadRefusesBinaryChunks) {
    Domain d;
    const auto bytes = CompileChunk("return 42", "x.lua", true);
    d.Set("binary", std::string(bytes.begin(), bytes.end()));
    // In standard Lua the default mode accepts text and binary and "b" asks for binary, so these
    // calls show that a script can't opt in through the mode argument. With "bt" just the nil
    // result is required, not the wording.
    d.RunText(R"lua(
      local f, err = load(binary)
      assert(f == nil and err:find("binary"), tostring(err))
      f, err = load(binary, "x", "b")
      assert(f == nil and err:find("binary"), tostring(err))
      f, err = load(binary, "x", "bt")
      assert(f == nil)
    )lua");
}

TEST(ScriptPackage, LoadsChunksInOrderWithRequire) {
    Domain d;
    ChunkPackage package = test::Package({{"OrnHot/Util", "return { twice = function(x) return 2 * x end }"},
                                          {"OrnHot/Main",
                                           "local U = require('OrnHot/Util')\n"
                                           "Class('OrnHot.Main').value = U.twice(21)"}});
    d.LoadPackage(package);
    d.RunText("assert(OrnHot.Main.value == 42)");
    // Each chunk ran once although Main required Util.
    d.RunText("assert(require('OrnHot/Util') == require('OrnHot/Util'))");
}

TEST(ScriptPackage, RefusesTextAndDamagedChunks) {
    Domain d;
    ChunkPackage text;
    // These bytes spell return, which is a complete Lua program as text, so the refusal is about
    // the format and not a syntax error.
    text.chunks.push_back({"OrnHot/Main", {'r', 'e', 't', 'u', 'r', 'n'}});
    EXPECT_THROW(d.LoadPackage(text), ScriptError);

    ChunkPackage truncated = test::Package({{"OrnHot/Main", kMain}});
    truncated.chunks[0].bytes.resize(truncated.chunks[0].bytes.size() / 2);
    EXPECT_THROW(d.LoadPackage(truncated), ScriptError);
    EXPECT_FALSE(d.FindType("OrnHot.Main"));
}

TEST(ScriptPackage, SymbolChunksGiveLinesStrippedOnesDoNot) {
    const ChunkPackage stripped = test::Package({{"OrnHot/Main", kMain}}, true);
    const ChunkPackage symbols = test::Package({{"OrnHot/Main", kMain}}, false);
    const std::vector<Value> why{Value(std::string("boom"))};
    {
        Domain d;
        // The second argument supplies the unstripped twins of the same chunks, from which the
        // error gets the line number that the stripped code lacks.
        d.LoadPackage(stripped, &symbols);
        try {
            d.Invoke("OrnHot.Main", "Fail", why);
            FAIL() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.Location(), "OrnHot/Main.lua:10");
            EXPECT_NE(e.Message().find("failed: boom"), std::string::npos);
            EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
            EXPECT_NE(e.Traceback().find("OrnHot/Main.lua:10: in"), std::string::npos) << e.Traceback();
            EXPECT_NE(std::string(e.what()).find(e.Traceback()), std::string::npos);
        }
    }
    {
        Domain d;
        d.LoadPackage(stripped);
        try {
            d.Invoke("OrnHot.Main", "Fail", why);
            FAIL() << "no error";
        } catch (const ScriptError& e) {
            EXPECT_EQ(e.Message().find("OrnHot/Main.lua:10"), std::string::npos) << e.Message();
        }
    }
    ChunkPackage other = test::Package({{"OrnHot/Other", "return 1"}});
    Domain d;
    // The symbol package holds OrnHot/Other but no OrnHot/Main, so it doesn't fit the code to be
    // loaded and the load is refused.
    EXPECT_THROW(d.LoadPackage(stripped, &other), ScriptError);
}

TEST(ScriptTypes, FindByFullNameAndMethodByParameterCount) {
    Domain d;
    // A colon declaration adds a hidden self parameter, which counts: Instance(a) and Hello(a)
    // take two. Hello is reached on Main through its base class.
    d.RunText(R"lua(
      local Base = Class("OrnHot.Base")
      function Base:Hello(a) return "base" end
      local Main = Class("OrnHot.Main", Base)
      function Main.Static(a, b) end
      function Main:Instance(a) end
      function Main.Any(a, ...) end
      OrnHot.NotATable = 5
    )lua");
    EXPECT_TRUE(d.FindType("OrnHot.Main"));
    EXPECT_TRUE(d.FindType("OrnHot"));
    EXPECT_FALSE(d.FindType("OrnHot.Missing"));
    EXPECT_FALSE(d.FindType("OrnHot.NotATable"));
    EXPECT_FALSE(d.FindType("OrnHot.Main.Static"));
    EXPECT_FALSE(d.FindType(""));

    struct Case {
        const char* name;
        int nparams;
        bool found;
    };
    // Any(a, ...) needs at least its one named parameter and takes more: 1 and 4 match, 0 does
    // not. Without the dots the count must be exact, so Static(a, b) matches 2 and not 1.
    const Case cases[] = {
        {"Static", 2, true},   {"Static", 1, false}, {"Instance", 2, true}, {"Instance", 1, false},
        {"Any", 1, true},      {"Any", 4, true},     {"Any", 0, false},     {"Hello", 2, true},
        {"Missing", 0, false}, {"__name", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "/" + std::to_string(c.nparams));
        EXPECT_EQ(static_cast<bool>(d.FindMethod("OrnHot.Main", c.name, c.nparams)), c.found);
    }
}

TEST(ScriptInvoke, ByNameIgnoresMissingTypesAndMethods) {
    Domain d;
    d.LoadPackage(test::Package({{"OrnHot/Main", kMain}}));
    // A call that finds no target yields an empty Value instead of an exception, so a caller that
    // needs to know must look the method up first.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.Invoke("OrnHot.Missing", "Start")));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.Invoke("OrnHot.Main", "Missing")));
    // Update takes one argument: a call with none finds no method and does nothing.
    EXPECT_TRUE(std::holds_alternative<std::monostate>(d.Invoke("OrnHot.Main", "Update")));
    d.RunText("assert(OrnHot.Main.frames == 0)");
    d.Invoke("OrnHot.Main", "Start");
    d.RunText("assert(OrnHot.Main.started)");
    // Pair returns 7 and "seven"; Invoke hands back the first result, and reading the second takes
    // a context from BeginInvoke.
    EXPECT_EQ(std::get<std::int64_t>(d.Invoke("OrnHot.Main", "Pair")), 7);
}

TEST(ScriptInvoke, ContextPushesReadsAndAlwaysRestoresTheStack) {
    Domain d;
    d.LoadPackage(test::Package({{"OrnHot/Main", kMain}}));
    lua_State* L = d.State();
    const int top = lua_gettop(L);
    const Method update = d.FindMethod("OrnHot.Main", "Update", 1);
    ASSERT_TRUE(update);
    // Each pass ends the context's scope, which must put the stack back; otherwise three passes
    // would leave it higher than top.
    for (int i = 0; i < 3; ++i) {
        auto call = d.BeginInvoke(update);
        call.Push(0.25f);
        call.Invoke();
        EXPECT_EQ(call.ResultCount(), 0);
    }
    EXPECT_EQ(lua_gettop(L), top);
    d.RunText("assert(OrnHot.Main.frames == 3 and OrnHot.Main.last == 0.25)");

    const Method pair = d.FindMethod("OrnHot.Main", "Pair", 0);
    {
        auto call = d.BeginInvoke(pair);
        call.Invoke();
        ASSERT_EQ(call.ResultCount(), 2);
        EXPECT_EQ(call.Result<int>(0), 7);
        EXPECT_EQ(call.Result<std::string>(1), "seven");
        // Lua itself would turn the number 7 into the string "7"; Result checks the type and
        // throws. Indexes start at 0, so with two results 2 is out of range.
        EXPECT_THROW(call.Result<std::string>(0), ScriptError);
        EXPECT_THROW(call.Result<int>(2), ScriptError);
    }
    const Method fail = d.FindMethod("OrnHot.Main", "Fail", 1);
    try {
        // The context lives inside the try block, so unwinding destroys it before the last stack
        // check.
        auto call = d.BeginInvoke(fail);
        call.Push("x");
        call.Invoke();
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.Message().find("failed: x"), std::string::npos);
    }
    EXPECT_EQ(lua_gettop(L), top);
}

TEST(ScriptInvoke, NestedCallsFromBindingsKeepTheirOwnFramesAndErrors) {
    Domain d;
    d.RunText(R"lua(
      Class("OrnHot.Inner")
      function OrnHot.Inner.Twice(x) return 2 * x end
      function OrnHot.Inner.Bad() error("inner broke") end
      Class("OrnHot.Outer")
      function OrnHot.Outer.Run(x) return CallInner(x) + 1 end
    )lua");
    std::string innerError;
    // Runs while Outer.Run is still active on the same Lua state. The first nested call fails and
    // is caught here in C++, and the second must work regardless: for x = 20 it returns 40, and
    // Run adds 1 to give 41.
    d.Function("CallInner", [&](std::int64_t x) {
        try {
            d.Invoke("OrnHot.Inner", "Bad");
        } catch (const ScriptError& e) {
            innerError = e.Message();
        }
        const std::vector<Value> args{Value(x)};
        return std::get<std::int64_t>(d.Invoke("OrnHot.Inner", "Twice", args));
    });
    const Method run = d.FindMethod("OrnHot.Outer", "Run", 1);
    for (int i = 0; i < 2; ++i) {
        auto call = d.BeginInvoke(run);
        call.Push(20);
        call.Invoke();
        EXPECT_EQ(call.Result<int>(0), 41);
    }
    EXPECT_NE(innerError.find("inner broke"), std::string::npos);
    // An error of the outer call after a nested one still carries its own traceback.
    d.RunText("function OrnHot.Outer.Run(x) CallInner(x); error('outer broke') end");
    try {
        auto call = d.BeginInvoke(d.FindMethod("OrnHot.Outer", "Run", 1));
        call.Push(1);
        call.Invoke();
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.Message().find("outer broke"), std::string::npos);
        EXPECT_NE(e.Traceback().find("stack traceback:"), std::string::npos);
    }
}

TEST(ScriptInstances, ClassesConstructAndAreToldFromCompiledObjects) {
    Domain d;
    struct Compiled {
        int v = 1;
    };
    d.Class<Compiled>("Compiled").Constructor<>();
    // Boss has no ctor and inherits Hero's, which takes the name and level passed below;
    // Boss:Title then calls Hero.Title on the same self, giving "boss Ann@3".
    d.RunText(R"lua(
      local Hero = Class("OrnHot.Hero")
      function Hero:ctor(name, level) self.name = name; self.level = level or 1 end
      function Hero:Title() return self.name .. "@" .. self.level end
      local Boss = Class("OrnHot.Boss", Hero)
      function Boss:Title() return "boss " .. Hero.Title(self) end
      plain = {}
      compiled = Compiled()
    )lua");
    const Ref hero =
        d.Instantiate("OrnHot.Boss", std::vector<Value>{Value(std::string("Ann")), Value(std::int64_t(3))});
    ASSERT_TRUE(hero);
    lua_State* L = d.State();
    hero.Push(L);
    EXPECT_TRUE(Domain::IsInterpretedInstance(L, -1));
    EXPECT_FALSE(Domain::IsCompiledObject(L, -1));
    EXPECT_EQ(Domain::ClassName(L, -1), "OrnHot.Boss");
    // The stack is instance, Title, instance: the copy is consumed as self, the call leaves its
    // result above the original, and both are popped.
    lua_getfield(L, -1, "Title");
    lua_pushvalue(L, -2);
    lua_call(L, 1, 1);
    EXPECT_STREQ(lua_tostring(L, -1), "boss Ann@3");
    lua_pop(L, 2);
    for (const char* name : {"plain", "compiled", "OrnHot.Hero"}) {
        // lua_getglobal takes one plain name and doesn't follow dots, so the value goes through
        // the global probe. OrnHot.Hero is the class itself, which must not pass for an instance.
        d.RunText(std::string("probe = ") + name);
        lua_getglobal(L, "probe");
        EXPECT_FALSE(Domain::IsInterpretedInstance(L, -1)) << name;
        EXPECT_EQ(Domain::IsCompiledObject(L, -1), std::string(name) == "compiled") << name;
        lua_pop(L, 1);
    }
    // A missing class gives an empty Ref, while a table that isn't a class, or a ctor that fails,
    // throws.
    EXPECT_FALSE(d.Instantiate("OrnHot.Missing"));
    d.RunText("NotAClass = {}");
    EXPECT_THROW(d.Instantiate("NotAClass"), std::runtime_error);
    d.RunText("Class('OrnHot.Bad').ctor = function() error('no') end");
    EXPECT_THROW(d.Instantiate("OrnHot.Bad"), ScriptError);
}

TEST(ScriptPackageFormat, RoundTripsAndRefusesMalformedBytes) {
    ChunkPackage p = test::Package({{"A", "return 1"}, {"B", "return 2"}});
    const auto bytes = p.Serialize();
    const ChunkPackage back = ChunkPackage::Parse(bytes);
    ASSERT_EQ(back.chunks.size(), 2u);
    EXPECT_EQ(back.chunks[1].name, "B");
    EXPECT_EQ(back.chunks[1].bytes, p.chunks[1].bytes);

    auto mutate = [&](auto f) {
        auto b = bytes;
        f(b);
        return b;
    };
    // Serialize writes these two packages without complaint, so Parse has to enforce that names
    // are unique and not empty.
    ChunkPackage dup = p;
    dup.chunks[1].name = "A";
    ChunkPackage unnamed = p;
    unnamed.chunks[0].name.clear();
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> bad = {
        {"empty", {}},
        {"magic", mutate([](auto& b) { b[0] = 'X'; })},
        {"version", mutate([](auto& b) { b[8] = 2; })},
        {"truncated", mutate([](auto& b) { b.resize(b.size() - 1); })},
        {"trailing", mutate([](auto& b) { b.push_back(0); })},
        {"huge length", mutate([](auto& b) {
             // Read lowest byte first, the four bytes give 0x7fffffff, about two billion and far
             // more than the data that follows.
             b[20] = 0xff;
             b[21] = 0xff;
             b[22] = 0xff;
             b[23] = 0x7f;
         })},
        {"duplicate", dup.Serialize()},
        {"unnamed", unnamed.Serialize()},
    };
    for (const auto& [what, b] : bad) {
        EXPECT_THROW(ChunkPackage::Parse(b), PackageFormatError) << what;
    }
}

TEST(ScriptCompile, SyntaxErrorsCarryFileAndLine) {
    try {
        CompileChunk("local a = 1\nlocal b = = 2\n", "OrnHot/Broken.lua", false);
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_EQ(e.Location(), "OrnHot/Broken.lua:2");
    }
}
