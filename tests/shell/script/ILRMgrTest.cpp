/*
 * Loads small Lua packages through ILRMgr and checks what reaches the scripts: the debug switch,
 * start, per-frame updates, events and text lookups. Most tests write a package, run Initialize
 * and then call in through mgr, reading the result back with probe functions defined in the Lua
 * source. The debug preference, the budgets and the registrar have to be in place before
 * Initialize, because they take effect during loading. The later tests cover scripts that exceed
 * their time or memory budget and packages that have to be refused.
 */
#include "shell/script/ILRMgr.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/script/Domain.h"
#include "shell/app/Settings.h"
#include "shell/script/ILRRegister.h"
#include "shell/update/codec/MD5Utils.h"
#include "tests/shell/script/HotFixTestSupport.h"

namespace Orn::script_test {
namespace {

using engine::LogLevel;
using engine::script::Value;

// The smallest package that honours the contract, with a few probes for the tests.
const Sources kContract = {
    {"OrnHot/CLog", R"(
local CLog = Class("OrnHot.CLog")
CLog.told = "never"
function CLog.SetIsShowLog(flag) CLog.told = tostring(flag) end
function CLog.Told() return CLog.told end
)"},
    {"OrnHot/ILRMainCall", R"(
local Call = Class("OrnHot.ILRMainCall")
Call.focus = "none"
function Call.GetLang(key, kind)
  if key == "empty" then return "" end
  if key == "nothing" then return nil end
  return key .. "#" .. kind
end
function Call.OnApplicationFocus(hasFocus) Call.focus = tostring(hasFocus) end
function Call.Focus() return Call.focus end
)"},
    {"OrnHot/Main", R"(
local Main = Class("OrnHot.Main")
Main.total = 0
Main.started = false
function Main.Start() Main.started = true end
function Main.Update(dt)
  if dt < 0 then error("negative frame time") end
  Main.total = Main.total + dt * 2
end
function Main.Total() return Main.total end
function Main.Started() return Main.started end
)"},
};

class ILRMgrTest : public HotFixTest {
protected:
    // A port of this test's own: the fixed default may be held by another test process running at
    // the same time, which would both fail the debug-on boot and fool the debug-off check.
    void SetUp() override {
        HotFixTest::SetUp();
        // Set before any test calls Initialize, which is what opens the debugger's port.
        ILRMgr::debuggerPort = FreePort();
    }
    void TearDown() override {
        // debuggerPort is static and outlives the test, so the default is put back for whatever
        // runs next in this process.
        ILRMgr::debuggerPort = ILRMgr::DebuggerPort;
        HotFixTest::TearDown();
    }
    // Binding with port 0, left by the zeroed address, makes the system pick an unused port.
    // getsockname reads the choice back in network byte order, and closing the socket frees the
    // port for the debugger.
    static std::uint16_t FreePort() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        close(fd);
        return ntohs(address.sin_port);
    }
    // Needs a completed load, since appdomain() is null before one.
    Value Call(const char* type, const char* method) { return mgr->appdomain()->Invoke(type, method); }
    // Tries a real connection to the loopback address: connect succeeds only if something is
    // listening on this test's port.
    bool DebuggerListening() {
        const int fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(ILRMgr::debuggerPort);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool connected = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        close(fd);
        return connected;
    }
};

TEST_F(ILRMgrTest, DebugSwitchOffLoadsOnlyThePackage) {
    WritePackage(kContract);  // no symbol bundle exists: opening it would fail the load
    // The streamed message is evaluated only on failure, so on a pass the package is loaded once.
    ASSERT_EQ(Initialize(), nullptr) << Message(Initialize());
    // Told starts as "never". Reading "false" proves that the shell passed the flag on, not merely
    // that logging is off.
    EXPECT_EQ(Call("OrnHot.CLog", "Told"), Value(std::string("false")));
    EXPECT_FALSE(CLog::isShowLog);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "是否启用调试:否(并且不显示日志)"));
    // The fallback of -1 tells a stored 0 from a preference that was never written.
    EXPECT_EQ(device.GetDevice().GetPreferences().GetInt("Reporter_msglog", -1), 0);
    EXPECT_FALSE(DebuggerListening());
    // Each bundle is released once its bytes are taken.
    EXPECT_FALSE(AssetBundles::AssetBundleManager::LoadedBundles().contains("data/ilr/ornhot"));
}

TEST_F(ILRMgrTest, DebugSwitchOnLoadsSymbolsAndStartsTheDebugger) {
    // Has to be stored before Initialize, which reads it to decide whether symbols and the
    // debugger are wanted.
    device.GetDevice().GetPreferences().SetInt("Reporter_msglog", 1);
    WritePackage(kContract, true);
    ASSERT_EQ(Initialize(), nullptr);
    EXPECT_EQ(Call("OrnHot.CLog", "Told"), Value(std::string("true")));
    EXPECT_TRUE(CLog::isShowLog);
    EXPECT_TRUE(log.Contains(LogLevel::Info, "是否启用调试:是"));
    EXPECT_EQ(device.GetDevice().GetPreferences().GetInt("Reporter_msglog"), 1);
    EXPECT_TRUE(DebuggerListening());
    EXPECT_FALSE(AssetBundles::AssetBundleManager::LoadedBundles().contains("data/ilr/ornhot_pdb"));
    // The unstripped chunks are the ones running: errors carry source lines.
    try {
        mgr->CallHotFixMainUpdate(-1.0f);
        FAIL() << "no error";
    } catch (const engine::script::ScriptError& error) {
        EXPECT_NE(error.Message().find("OrnHot/Main.lua:7:"), std::string::npos) << error.Message();
    }
}

TEST_F(ILRMgrTest, DebugModeWithoutSymbolBundleFailsTheLoad) {
    device.GetDevice().GetPreferences().SetInt("Reporter_msglog", 1);
    WritePackage(kContract, false);
    // The error has to name the asset that could not be loaded, so that the cause is clear from
    // the message.
    EXPECT_NE(Message(Initialize()).find("OrnHot_pdb"), std::string::npos);
    EXPECT_EQ(mgr->appdomain(), nullptr);
}

TEST_F(ILRMgrTest, UpdateStartAndEventsReachTheHotFixCode) {
    WritePackage(kContract);
    ASSERT_EQ(Initialize(), nullptr);
    mgr->StartMain();
    EXPECT_EQ(Call("OrnHot.Main", "Started"), Value(true));
    // Taken before the calls, so that a value left on the Lua stack by the failing update shows up
    // as a higher top.
    const int top = lua_gettop(mgr->appdomain()->State());
    mgr->CallHotFixMainUpdate(0.25f);
    mgr->CallHotFixMainUpdate(0.5f);
    // Update adds dt * 2, so 0.25 and 0.5 give 0.5 + 1.0 = 1.5. These fractions are exact in
    // binary, which allows comparing with plain equality.
    EXPECT_EQ(Call("OrnHot.Main", "Total"), Value(1.5));
    // An error ends that frame's call only, with the context released.
    EXPECT_THROW(mgr->CallHotFixMainUpdate(-1.0f), engine::script::ScriptError);
    EXPECT_EQ(lua_gettop(mgr->appdomain()->State()), top);
    mgr->CallHotFixMainUpdate(0.25f);
    // The failed frame raised its error before the addition, so the total goes from 1.5 to 2.0
    // with nothing lost or added twice.
    EXPECT_EQ(Call("OrnHot.Main", "Total"), Value(2.0));

    const Value focused[] = {Value(true)};
    mgr->CallHotFix("OnApplicationFocus", focused);
    EXPECT_EQ(Call("OrnHot.ILRMainCall", "Focus"), Value(std::string("true")));
    // Missing or of another parameter count: silently not called.
    mgr->CallHotFix("OnApplicationQuit");
    mgr->CallHotFix("OnApplicationFocus");
    // Had the call without an argument gone through, focus would now read "nil".
    EXPECT_EQ(Call("OrnHot.ILRMainCall", "Focus"), Value(std::string("true")));
}

TEST_F(ILRMgrTest, TextLookupResolvesItsHandleOnce) {
    WritePackage(kContract);
    ASSERT_EQ(Initialize(), nullptr);
    // This first call looks the method up; the later ones in this test reuse what it found.
    EXPECT_EQ(ILRMgr::CallHotFixGetLang("title", -1), "title#-1");
    // Replacing the method afterwards changes nothing: the first handle stays in use.
    mgr->appdomain()->RunText("OrnHot.ILRMainCall.GetLang = function() return 'replaced' end");
    EXPECT_EQ(ILRMgr::CallHotFixGetLang("other", 3), "other#3");
    // GetLang returns an empty string for this key and nil for the next; both count as a failed
    // lookup. The exceptions also show that the first function is still in use, as the replacement
    // would have returned text.
    EXPECT_THROW(ILRMgr::CallHotFixGetLang("empty", -1), std::runtime_error);
    EXPECT_THROW(ILRMgr::CallHotFixGetLang("nothing", -1), std::runtime_error);
}

TEST_F(ILRMgrTest, TextLookupWithoutGetLangIsAnError) {
    Sources sources = kContract;
    // The class is still declared, only without GetLang. Loading therefore succeeds and the gap
    // shows at the first lookup.
    sources["OrnHot/ILRMainCall"] = "Class('OrnHot.ILRMainCall')";
    WritePackage(sources);
    ASSERT_EQ(Initialize(), nullptr);
    EXPECT_THROW(ILRMgr::CallHotFixGetLang("title", -1), std::runtime_error);
}

TEST_F(ILRMgrTest, GetLangHookAnswersInsteadOfTheInterpreter) {
    EXPECT_THROW(ILRMgr::CallHotFixGetLang("title", -1), std::runtime_error);  // nothing loaded
    {
        // The hook is in force only while this object lives. Leaving the block removes it, and the
        // lookup fails again as it did before.
        ILRMgr::ScopedGetLangHook hook([](std::string_view key, std::int32_t type) {
            return std::string(key) + "@" + std::to_string(type);
        });
        EXPECT_EQ(ILRMgr::CallHotFixGetLang("title", -1), "title@-1");
    }
    EXPECT_THROW(ILRMgr::CallHotFixGetLang("title", -1), std::runtime_error);
}

// Runs after the package is loaded and before the update handle is resolved.
struct ProbingRegister : ILRRegister {
    // Stays false unless InitInterpreter runs and finds the type, so it also shows whether the
    // registrar was called.
    bool sawMain = false;
    void InitInterpreter(engine::script::Domain& domain) override {
        sawMain = static_cast<bool>(domain.FindType("OrnHot.Main"));
        // Assigns -dt where the packaged Update adds dt * 2, so the total tells which of the two
        // ran.
        domain.RunText("OrnHot.Main.Update = function(dt) OrnHot.Main.total = -dt end");
    }
};

TEST_F(ILRMgrTest, RegistrarRunsBetweenLoadAndUpdateLookup) {
    WritePackage(kContract);
    // The test keeps its own reference, so it can read sawMain after Initialize has taken the
    // registrar.
    auto registrar = std::make_shared<ProbingRegister>();
    ASSERT_EQ(Initialize(registrar), nullptr);
    EXPECT_TRUE(registrar->sawMain);
    // The replacement gives -1.0 where the packaged function would give 2.0, so the update handle
    // was resolved after the registrar ran.
    mgr->CallHotFixMainUpdate(1.0f);
    EXPECT_EQ(Call("OrnHot.Main", "Total"), Value(-1.0));
}

TEST_F(ILRMgrTest, MissingUpdateFailsEveryFrameButNotTheLoad) {
    Sources sources = kContract;
    sources["OrnHot/Main"] = "local Main = Class('OrnHot.Main') function Main.Start() end";
    WritePackage(sources);
    ASSERT_EQ(Initialize(), nullptr);
    EXPECT_THROW(mgr->CallHotFixMainUpdate(0.1f), std::runtime_error);
    // Repeated because one failure must not turn later frames into silent no-ops.
    EXPECT_THROW(mgr->CallHotFixMainUpdate(0.1f), std::runtime_error);
}

TEST_F(ILRMgrTest, HotFixCodeThatLoopsOrHoardsIsStoppedByItsBudgetsAndTheShellGoesOn) {
    const auto budget = Settings::HotFixCallBudgetMs;
    const auto memory = Settings::HotFixMemoryBudget;
    Settings::HotFixCallBudgetMs = 200;
    // 32 << 20 is 33,554,432 bytes, small enough for the hoarding loop to reach quickly.
    Settings::HotFixMemoryBudget = std::int64_t{32} << 20;
    Sources sources = kContract;
    // The sign and size of dt choose the behaviour: below 0 loops forever, above 100 hoards,
    // anything between adds up. Appending i makes each string distinct and longer than 4096 bytes,
    // so 32 MiB is used up before 8192 entries. Start loops only once loopStart is set.
    sources["OrnHot/Main"] = R"(
local Main = Class("OrnHot.Main")
Main.total = 0
function Main.Start() if Main.loopStart then while true do end end end
function Main.Update(dt)
  if dt < 0 then while true do end end
  if dt > 100 then Main.hoard = {} for i = 1, 1e9 do Main.hoard[i] = string.rep("x", 4096) .. i end end
  Main.total = Main.total + dt
end
function Main.Total() return Main.total end
)";
    // Loops for as long as hasFocus is true, so the event call below can end only through the time
    // budget.
    sources["OrnHot/ILRMainCall"] = R"(
local Call = Class("OrnHot.ILRMainCall")
function Call.OnApplicationFocus(hasFocus) while hasFocus do end end
)";
    WritePackage(sources);
    ASSERT_EQ(Initialize(), nullptr);
    // The domain took its budgets during Initialize, so putting the settings back leaves it with
    // the low ones, as the two checks below confirm.
    Settings::HotFixCallBudgetMs = budget;
    Settings::HotFixMemoryBudget = memory;
    EXPECT_EQ(mgr->appdomain()->TimeBudget(), std::chrono::milliseconds(200));
    EXPECT_EQ(mgr->appdomain()->MemoryLimit(), std::size_t{32} << 20);

    // Set only now, after loading; until then loopStart is nil and Start would return at once.
    mgr->appdomain()->RunText("OrnHot.Main.loopStart = true");
    EXPECT_THROW(mgr->StartMain(), engine::script::ScriptTimeoutError);
    EXPECT_THROW(mgr->CallHotFixMainUpdate(-1.0f), engine::script::ScriptTimeoutError);
    const Value focused[] = {Value(true)};
    EXPECT_THROW(mgr->CallHotFix("OnApplicationFocus", focused), engine::script::ScriptTimeoutError);
    // The memory budget must end the hoard, not the clock (collecting near the limit takes time).
    mgr->appdomain()->SetTimeBudget(std::chrono::seconds(30));
    try {
        // 1000 is above the limit of 100, so this frame takes the hoarding branch and fails before
        // it adds to the total.
        mgr->CallHotFixMainUpdate(1000.0f);
        ADD_FAILURE() << "the hoard fitted";
    } catch (const engine::script::ScriptError& e) {
        EXPECT_NE(e.Message().find("not enough memory"), std::string::npos) << e.Message();
    }
    // The limit has to hold after the failure too, with the hoard still reachable from Main.
    EXPECT_LE(mgr->appdomain()->MemoryInUse(), std::size_t{32} << 20);
    // The next frames run as before once the hoard is let go.
    mgr->appdomain()->RunText("OrnHot.Main.hoard = nil collectgarbage()");
    mgr->CallHotFixMainUpdate(0.25f);
    mgr->CallHotFixMainUpdate(0.25f);
    // The looping and hoarding frames never reached the addition, so only the two calls of 0.25
    // count.
    EXPECT_EQ(Call("OrnHot.Main", "Total"), Value(0.5));
}

// Every refused package fails Initialize before a domain exists.
TEST_F(ILRMgrTest, RefusedPackagesNeverReachTheInterpreter) {
    struct Case {
        const char* name;
        std::function<std::vector<std::uint8_t>()> make;
        const char* message;
    };
    // Compiled once and shared by the cases that spoil only the signing, the encryption or the
    // bytes.
    const auto stripped = Compile(kContract, true);
    const std::vector<Case> cases = {
        {"signed with another key",
         [&] {
             // A complete package with a valid signature, but not by the key the build settings
             // name.
             return HotFixPackage::WriteEncrypted(stripped, {}, Ed25519Signer::Generate(), ILRMgr::ILRKey);
         },
         "signature"},
        {"encrypted with another key",
         [&] { return HotFixPackage::WriteEncrypted(stripped, {}, DevSigner(), ILRMgr::ILRKey + 1000); }, ""},
        {"tampered",
         [&] {
             auto plain = HotFixPackage::Write(stripped, {}, DevSigner());
             // Changed between signing and encrypting, so decryption works and the signature is
             // what has to catch it.
             plain[40] ^= 0x20;
             return MD5Utils::EncryptDES(plain, ILRMgr::ILRKey);
         },
         "signature"},
        {"truncated",
         [&] {
             auto bytes = HotFixPackage::WriteEncrypted(stripped, {}, DevSigner(), ILRMgr::ILRKey);
             bytes.resize(bytes.size() / 2);
             return bytes;
         },
         "hot-fix package"},
        {"empty asset", [] { return std::vector<std::uint8_t>(); }, "empty"},
        {"no OrnHot.Main",
         [&] {
             // Correctly signed and encrypted, so opening the package succeeds; what it lacks is a
             // type the shell requires.
             Sources sources = kContract;
             sources.erase("OrnHot/Main");
             return HotFixPackage::WriteEncrypted(Compile(sources, true), {}, DevSigner(), ILRMgr::ILRKey);
         },
         "OrnHot.Main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rounds reuse one bundle name and path, so the bundle manager is reset before the
        // next package is written. The base path is set after the reset and before
        // WritePackageBytes initialises the assets.
        AssetBundles::AssetBundleManager::Reset();
        AssetBundles::AssetBundleManager::BaseLocalPath = Settings::StreamingAssetsPath();
        WritePackageBytes(c.make());
        const std::string message = Message(Initialize());
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        // Message returns this marker when the load completed, so a package that was accepted by
        // mistake fails here.
        EXPECT_NE(message, "<no error>");
        // The package in that case opens correctly and fails at a later step, so nothing is
        // claimed about its domain. In the other cases no domain may exist.
        if (std::string_view(c.name) != "no OrnHot.Main") {
            EXPECT_EQ(mgr->appdomain(), nullptr);
        }
    }
}

}  // namespace
}  // namespace Orn::script_test
