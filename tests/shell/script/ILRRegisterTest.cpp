/*
 * Checks what the registrars put into a script domain by running short Lua chunks and reading the
 * outcome back in C++. The fixture gives each test a fresh domain with the bindings installed and
 * a log capture, so no Lua state passes from one test to the next. Calls are tried in both
 * directions: Lua into bound classes, and C++ into Lua through adaptors over interpreted instances
 * and callbacks converted from Lua functions. The last test stands outside the fixture because its
 * imbalance handler has to be in place before the domain is built.
 */
#include "shell/script/ILRRegister.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <google/protobuf/io/coded_stream.h>

#include "engine/core/Log.h"
#include "engine/script/Domain.h"
#include "shell/app/CLog.h"
#include "shell/script/Adaptors.h"
#include "shell/script/Delegates.h"
#include "shell/script/bindings/AppILRRegister.h"

namespace Orn {
namespace {

using engine::LogLevel;
using engine::script::Ref;

class ILRRegisterTest : public ::testing::Test {
protected:
    void SetUp() override { ILRRegister().InitInterpreter(domain); }
    // The switch is static, so a test that turns it off would otherwise silence the log for the
    // tests that run after it.
    void TearDown() override { CLog::SetIsShowLog(true); }

    // Stores the value in the global __probe and pops it from there, so the text must be an
    // expression, not a statement, and a second call overwrites the global of the first.
    Ref Eval(const std::string& expression) {
        domain.RunText("__probe = " + expression, "=probe");
        lua_getglobal(domain.State(), "__probe");
        return Ref::Pop(domain.State());
    }
    // lua_tonumber gives 0 for nil and for booleans, so a misspelt name reads as 0 instead of
    // failing here.
    double Number(const std::string& expression) {
        Ref value = Eval(expression);
        value.Push(domain.State());
        const double number = lua_tonumber(domain.State(), -1);
        lua_pop(domain.State(), 1);
        return number;
    }

    // Members are built in this order and destroyed in reverse: the capture starts once the domain
    // exists but before SetUp installs the bindings.
    engine::script::Domain domain;
    engine::LogCapture log;
};

TEST_F(ILRRegisterTest, LogStackTraceFromHotFixCodeCarriesTheLuaStack) {
    // A binding of the same members made afterwards does not replace the redirections.
    domain.Class<CLog>("Orn.CLog")
        .Static<&CLog::LogStackTrace>("LogStackTrace")
        .Static<&CLog::ErrorStackTrace>("ErrorStackTrace");
    // With the switch off a compiled call logs nothing, so the two entries expected below can come
    // only from the redirected path.
    CLog::SetIsShowLog(false);
    domain.RunText(R"(
local function deeper() Orn.CLog.LogStackTrace("from lua") end
function OuterCaller() deeper() end
OuterCaller()
Orn.CLog.ErrorStackTrace("failed here")
)",
                   "@OrnHot/Probe.lua");
    ASSERT_EQ(log.Entries().size(), 2u);
    const std::string& info = log.Entries()[0].text;
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Info);
    EXPECT_TRUE(info.starts_with("from lua\nstack traceback:")) << info;
    EXPECT_NE(info.find("OrnHot/Probe.lua:2"), std::string::npos) << info;
    EXPECT_NE(info.find("OuterCaller"), std::string::npos) << info;
    EXPECT_EQ(log.Entries()[1].level, LogLevel::Error);
    EXPECT_TRUE(log.Entries()[1].text.starts_with("failed here\n")) << log.Entries()[1].text;
    // Compiled callers keep the plain behaviour: silent while the switch is off.
    CLog::LogStackTrace("compiled");
    EXPECT_EQ(log.Entries().size(), 2u);
}

TEST_F(ILRRegisterTest, FirstRedirectionWins) {
    AppILRRegister::BindShellClasses(domain);
    // SetUp has already redirected this name, so Redirect answers false. The refused handler would
    // log nothing; the one entry below shows that the earlier one still runs.
    EXPECT_FALSE(domain.Redirect("Orn.CLog.LogStackTrace", [](lua_State*) -> int { return 0; }));
    domain.RunText("Orn.CLog.LogStackTrace('still the logger')");
    ASSERT_EQ(log.Entries().size(), 1u);
    EXPECT_TRUE(log.Entries()[0].text.starts_with("still the logger\n"));
}

TEST_F(ILRRegisterTest, JsonMapperCreatesInterpretedClasses) {
    domain.RunText(R"(
local Hero = Class("OrnHot.Hero")
function Hero:Greet() return "hi " .. self.name end
hero = Orn.JsonMapper.ToObject('{"name": "Ada", "level": 3}', OrnHot.Hero)
greeting = hero:Greet()
)");
    // Greet is found on the decoded object, so ToObject has made an instance of the class and not
    // a bare table with the same fields.
    lua_getglobal(domain.State(), "greeting");
    EXPECT_STREQ(lua_tostring(domain.State(), -1), "hi Ada");
    lua_pop(domain.State(), 1);
    // Malformed JSON comes out of the binding as a Lua error, which RunText turns into a
    // ScriptError.
    EXPECT_THROW(domain.RunText("Orn.JsonMapper.ToObject('{broken', OrnHot.Hero)"),
                 engine::script::ScriptError);
}

// Tag 8 is field 1 with the varint wire type (1 << 3 | 0), and a tag of 0 marks the end of the
// input. The 1 in CalculateSize is the byte that tag takes. HalfMsg leaves out CalculateSize on
// purpose: the test below needs a class with a method missing.
const char* const kMessageClasses = R"(
local Msg = Class("OrnHot.Msg")
function Msg:ctor() self.id = 0 end
function Msg:MergeFrom(input)
  while true do
    local tag = input:ReadTag()
    if tag == 0 then break end
    if tag == 8 then self.id = input:ReadInt32() else input:SkipField(tag) end
  end
end
function Msg:WriteTo(output) output:WriteRawTag(8) output:WriteInt32(self.id) end
function Msg:CalculateSize() return 1 + CodedOutputStream.ComputeInt32Size(self.id) end
local Half = Class("OrnHot.HalfMsg")
function Half:MergeFrom(input) end
function Half:WriteTo(output) end
)";

TEST_F(ILRRegisterTest, MessageAdaptorRoundTripsAndNamesAMissingMethod) {
    domain.RunText(kMessageClasses);
    const Ref msg = domain.Instantiate("OrnHot.Msg");
    auto adaptor = Google::Protobuf::Adapt_IMessage::CreateCLRInstance(domain, msg);
    // 0x08 is the tag; 0x96 0x01 is the varint for 22 + (1 << 7) = 150. One tag byte and two value
    // bytes give the size of 3.
    engine::script::ParseFrom(*adaptor, std::vector<std::uint8_t>{0x08, 0x96, 0x01});
    EXPECT_EQ(adaptor->CalculateSize(), 3);
    const std::vector<std::uint8_t> bytes = engine::script::Serialize(*adaptor);
    EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0x08, 0x96, 0x01}));
    // The protobuf library reads what the interpreted class wrote.
    google::protobuf::io::CodedInputStream input(bytes.data(), static_cast<int>(bytes.size()));
    std::uint32_t id = 0;
    EXPECT_EQ(input.ReadTag(), 8u);
    EXPECT_TRUE(input.ReadVarint32(&id));
    EXPECT_EQ(id, 150u);
    EXPECT_EQ(input.ReadTag(), 0u);

    // Hot-fix code makes the same adaptor and hands it on as the compiled interface.
    domain.RunText("local m = OrnHot.Msg.New() m.id = 300 __size = Orn.Adapt.IMessage(m):CalculateSize()");
    EXPECT_EQ(Number("__size"), 3);

    // A second call uses the handle of the first: replacing the method changes nothing.
    domain.RunText("OrnHot.Msg.CalculateSize = function() return 99 end");
    EXPECT_EQ(adaptor->CalculateSize(), 3);

    // Making the adaptor succeeds although the class lacks a method; the gap shows at the call.
    // Creation stays outside the try block so that an error thrown there is not mistaken for the
    // expected one.
    auto half =
        Google::Protobuf::Adapt_IMessage::CreateCLRInstance(domain, domain.Instantiate("OrnHot.HalfMsg"));
    try {
        half->CalculateSize();
        FAIL() << "no error";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(
            error.what(),
            "can't find the method: OrnHot.HalfMsg.CalculateSize:Google.Protobuf.IMessage, paramCount=0");
    }
}

TEST_F(ILRRegisterTest, InterfaceAdaptorsForwardAndGiveTheirTextForm) {
    domain.RunText(R"(
local D = Class("OrnHot.Res")
D.disposed = 0
function D:Dispose() D.disposed = D.disposed + 1 end
local Named = Class("OrnHot.NamedRes", D)
function Named:ToString() return "named resource" end
)");
    const Ref res = domain.Instantiate("OrnHot.Res");
    const Ref namedRes = domain.Instantiate("OrnHot.NamedRes");
    auto plain = IDisposableClassInheritanceAdaptor::CreateCLRInstance(domain, res);
    auto named = IDisposableClassInheritanceAdaptor::CreateCLRInstance(domain, namedRes);
    plain->Dispose();
    named->Dispose();  // inherited
    // Both calls raise the counter on the base class table, since the inherited method refers to D
    // and not to self: 0 + 1 + 1 = 2.
    EXPECT_EQ(Number("OrnHot.Res.disposed"), 2);
    // Without a ToString method the text is the class name; with one it is what that method
    // returns.
    EXPECT_EQ(AdaptorText(domain, res), "OrnHot.Res");
    EXPECT_EQ(AdaptorText(domain, namedRes), "named resource");

    domain.RunText(R"(
local M = Class("OrnHot.Machine")
function M:ctor() self.steps = 0 end
function M:MoveNext() self.steps = self.steps + 1 end
function M:SetStateMachine(machine) self.told = true end
)");
    const Ref machineInstance = domain.Instantiate("OrnHot.Machine");
    auto machine = IAsyncStateMachineClassInheritanceAdaptor::CreateCLRInstance(domain, machineInstance);
    machine->MoveNext();
    machine->MoveNext();
    machine->SetStateMachine(machine.get());
    // Number takes Lua text, so the instance has to be reachable under a global name.
    machineInstance.Push(domain.State());
    lua_setglobal(domain.State(), "__machine");
    EXPECT_EQ(Number("__machine.steps"), 2);
    // A boolean would read as 0 through lua_tonumber, so the expression turns it into 1 or 0
    // first.
    EXPECT_EQ(Number("__machine.told and 1 or 0"), 1);
}

TEST_F(ILRRegisterTest, ConvertorsTurnLuaFunctionsIntoTargetCallbacks) {
    DelegateManager& delegates = DelegateManager::Of(domain);
    domain.RunText(R"(
local Item = Class("OrnHot.Item")
function Item:ctor(rank) self.rank = rank end
)");
    std::vector<Ref> items;
    for (int rank : {3, 1, 2}) {
        const engine::script::Value arg[] = {engine::script::Value(std::int64_t{rank})};
        items.push_back(domain.Instantiate("OrnHot.Item", arg));
    }
    auto compare = delegates.Convert<std::function<std::int32_t(ILTypeInstance, ILTypeInstance)>>(
        ConvertorNames::kInstanceComparison, Eval("function(a, b) return a.rank - b.rank end"));
    // The Lua function returns a difference of ranks, and a negative result means "comes before".
    // Ranks 3, 1, 2 end up as 1, 2, 3, so the front item has rank 1.
    std::sort(items.begin(), items.end(), [&](const Ref& a, const Ref& b) { return compare(a, b) < 0; });
    lua_State* L = domain.State();
    items.front().Push(L);
    lua_getfield(L, -1, "rank");
    EXPECT_EQ(lua_tointeger(L, -1), 1);
    // Drops both the rank and the instance pushed before it.
    lua_pop(L, 2);

    float stored = 0;
    auto setter = delegates.Convert<std::function<void(float)>>(ConvertorNames::kTweenSetterFloat,
                                                                Eval("function(v) __stored = v * 2 end"));
    auto getter = delegates.Convert<std::function<float()>>(ConvertorNames::kTweenGetterFloat,
                                                            Eval("function() return __stored end"));
    // The Lua side doubles the value, 1.5 to 3.0, both exact in a float, so comparing with == is
    // sound.
    setter(1.5f);
    stored = getter();
    EXPECT_EQ(stored, 3.0f);

    auto pairs = delegates.Convert<std::function<std::int32_t(IntPair, IntPair)>>(
        ConvertorNames::kPairComparison, Eval("function(a, b) return a.Value - b.Key end"));
    // a.Value - b.Key is 10 - 4 = 6; swapped pairs or swapped members would give another number.
    EXPECT_EQ(pairs(IntPair{1, 10}, IntPair{4, 0}), 6);

    SocketAsyncEventArgs seen;
    auto socket = delegates.Convert<std::function<void(ILTypeInstance, SocketAsyncEventArgs)>>(
        ConvertorNames::kSocketHandler, Eval("function(sender, e) __bytes = e.BytesTransferred end"));
    seen.BytesTransferred = 42;
    // The sender is an empty Ref, which the Lua function takes but does not use.
    socket(Ref(), seen);
    EXPECT_EQ(Number("__bytes"), 42);

    // An unregistered name is refused, and so is a name from ConvertorNames when it is asked for
    // with a signature that does not fit.
    EXPECT_THROW(delegates.Convert<std::function<void()>>("No.Such.Target", Eval("function() end")),
                 std::runtime_error);
    EXPECT_THROW(delegates.Convert<std::function<void(int)>>(ConvertorNames::kEvent, Eval("function() end")),
                 std::runtime_error);
}

}  // namespace
}  // namespace Orn

namespace Orn {
namespace {

// Kept at namespace scope so that the handler, a lambda without captures, can reach it.
std::vector<std::string> imbalances;

// Every binding the registrars install leaves the Lua stack as it should (checked builds only).
TEST(ILRRegisterStackBalance, RegisteredBindingsKeepTheStackBalanced) {
#if !ORN_ASSERTS
    GTEST_SKIP() << "stack balance is checked in checked builds only";
#else
    engine::script::SetStackImbalanceHandler(
        [](const char* binding, int, int) { imbalances.emplace_back(binding); });
    {
        // The inner scope destroys the domain while the handler is still set, so registration, the
        // calls and the teardown are all watched.
        engine::script::Domain domain;
        AppILRRegister().InitInterpreter(domain);
        engine::LogCapture log;
        domain.RunText(R"(
Orn.CLog.LogStackTrace("a")
Orn.CLog.ErrorStackTrace("b")
Orn.CLog.Log(1, nil, "x", true)
Orn.CLog.Sys("s")
local v = Vector3(1, 2, 3) + Vector3.one
local t = Orn.RoutineBase.Continue()
local ok = t:IsCompleted()
local cells = Orn.ConfigUtils.GetListListArray("1_2;3#4")
)");
    }
    engine::script::SetStackImbalanceHandler(nullptr);
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(imbalances.empty()) << imbalances.front();
#endif
}

}  // namespace
}  // namespace Orn
