/*
 * Checks how config rows become instances of classes that exist only in script, both from script
 * calls and from C++. The fixture defines two such classes, one with a column list, in a fresh
 * domain. ToObject works on them only after RegisterInterpreterRedirection has run, so each test
 * makes that call before expecting a row or a specific failure.
 */
#include <gtest/gtest.h>

#include "engine/core/Log.h"
#include "engine/script/Domain.h"
#include "shell/config/ConfigUtils.h"

namespace Orn {
namespace {

class ConfigUtilsInterpretedTest : public ::testing::Test {
protected:
    void SetUp() override {
        ConfigUtils::Bind(domain);
        domain.RunText(R"(
local Lang = Class("OrnHot.Lang")
function Lang:ctor(key) self.key = key end
local Row = Class("OrnHot.ItemRow")
Row.__columns = { "id:Int32", "speeds:Single[]", "list:List<Int32[]>", "title:OrnHot.Lang", "level:UInt32" }
)");
    }
    // The pointer is static while the domain dies with the fixture, so it must be cleared to avoid
    // dangling into the next test.
    void TearDown() override { ConfigUtils::appDomain = nullptr; }

    engine::script::Domain domain;
};

TEST_F(ConfigUtilsInterpretedTest, HotFixRowsNeedTheRedirectionThenBecomeInterpretedInstances) {
    // Without the redirection the same kind of call is a script error.
    EXPECT_THROW(domain.RunText("Orn.ConfigUtils.ToObject(OrnHot.ItemRow, {'1'})"),
                 engine::script::ScriptError);
    domain.RunText("Orn.ConfigUtils.RegisterInterpreterRedirection()");
    EXPECT_EQ(ConfigUtils::appDomain, &domain);
    // Cells pair with __columns by position. Lua indexes from 1, so speeds[2] is the 2 of "1.5;2".
    // UInt32 is not a type that is read, so level stays nil despite its "9".
    domain.RunText(R"(
row = Orn.ConfigUtils.ToObject(OrnHot.ItemRow, { "7", "1.5;2", "1_2;3", "title_key", "9" })
assert(getmetatable(row) == OrnHot.ItemRow)
assert(row.id == 7 and row.speeds[2] == 2 and #row.list == 2 and row.list[1][2] == 2)
assert(getmetatable(row.title) == OrnHot.Lang and row.title.key == "title_key")
assert(row.level == nil)
)");
    // The compiled entry point gives the same from C++.
    const engine::script::Ref row = ConfigUtils::ToObject("OrnHot.ItemRow", {"8", "", "", "k", "1"});
    row.Push(domain.State());
    lua_getfield(domain.State(), -1, "id");
    EXPECT_EQ(lua_tointeger(domain.State(), -1), 8);
    // Two values are on the stack, the field and the row below it.
    lua_pop(domain.State(), 2);
}

TEST_F(ConfigUtilsInterpretedTest, BadRowsAreErrors) {
    domain.RunText("Orn.ConfigUtils.RegisterInterpreterRedirection()");
    for (const char* call : {
             "Orn.ConfigUtils.ToObject(OrnHot.ItemRow, { '7', '1;x', '', 'k', '1' })",  // malformed cell
             "Orn.ConfigUtils.ToObject(OrnHot.ItemRow, { '7' })",                       // too few cells
             "Orn.ConfigUtils.ToObject(OrnHot.ItemRow, { 7, '', '', 'k', '1' })",       // not a text
             "Orn.ConfigUtils.ToObject(OrnHot.ItemRow, 'x')",                           // not a list
             "Orn.ConfigUtils.ToObject({}, {})",                                        // not a class
             "Orn.ConfigUtils.ToObject(Class('OrnHot.NoColumns'), {})",
         }) {
        SCOPED_TRACE(call);
        EXPECT_THROW(domain.RunText(call), engine::script::ScriptError);
    }
    // Called directly from C++, the failure arrives as a std::runtime_error, with no script call
    // around it.
    EXPECT_THROW(ConfigUtils::ToObject("OrnHot.Missing", {"1"}), std::runtime_error);
}

}  // namespace
}  // namespace Orn
