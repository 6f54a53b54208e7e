/*
 * Checks how JSON text becomes Lua objects once RedirectJsonToObject has been called on a domain,
 * both from Lua through JsonMapper and from C++ through JsonToObject. A class given as target
 * yields its instances, and without one the JSON turns into plain Lua values.
 */
#include <gtest/gtest.h>

#include "engine/script/JsonObject.h"
#include "engine/script/Script.h"

using namespace engine::script;

TEST(ScriptJson, ToObjectCreatesInterpretedClassesAndPlainValues) {
    Domain d;
    RedirectJsonToObject(d);
    // The constructor runs before the JSON fields are applied: made survives, while level goes
    // from 1 to 3 and Power gives 3 * 7 = 21. __fields names the class for weapon; extra has no
    // entry there and stays a plain table.
    d.RunText(R"lua(
      local Weapon = Class("OrnHot.Weapon")
      local Hero = Class("OrnHot.Hero")
      Hero.__fields = { weapon = "OrnHot.Weapon" }
      function Hero:ctor() self.level = 1; self.made = true end
      function Hero:Power() return self.level * self.weapon.damage end

      local h = JsonMapper.ToObject('{"level": 3, "weapon": {"damage": 7}, "tags": ["a", "b"], "extra": {"k": null}}', Hero)
      assert(getmetatable(h) == Hero and h.made and h:Power() == 21)
      assert(getmetatable(h.weapon) == Weapon)
      assert(h.tags[2] == "b" and type(h.extra) == "table" and getmetatable(h.extra) == nil)
      local plain = JsonMapper.ToObjectFromTextReader('[1, 2.5, true, "x"]')
      assert(math.type(plain[1]) == "integer" and plain[2] == 2.5 and plain[3] == true and plain[4] == "x")
      local ok, err = pcall(JsonMapper.ToObject, '{"a": ', Hero)
      assert(not ok and err:find("ToObject: "), err)
      ok, err = pcall(JsonMapper.ToObject, '[1]', Hero)
      assert(not ok and err:find("needs a JSON object"), err)
      ok, err = pcall(JsonMapper.ToObject, '{}', {})
      assert(not ok and err:find("interpreted class expected"), err)
    )lua");
    const Ref hero = JsonToObject(d, d.FindType("OrnHot.Hero"), R"({"level": 2, "weapon": {"damage": 4}})");
    lua_State* L = d.State();
    hero.Push(L);
    EXPECT_EQ(Domain::ClassName(L, -1), "OrnHot.Hero");
    lua_pop(L, 1);
    EXPECT_THROW(JsonToObject(d, d.FindType("OrnHot.Hero"), "nope"), ScriptError);
}

TEST(ScriptJson, AnEarlierRedirectionOfToObjectStaysInForce) {
    Domain d;
    d.Redirect("JsonMapper.ToObject", [](lua_State* L) -> int {
        lua_pushliteral(L, "mine");
        return 1;
    });
    // Runs after the test's own redirection and must not replace it, yet still installs the other
    // entry points, as ToObjectFromReader shows.
    RedirectJsonToObject(d);
    d.RunText(
        "assert(JsonMapper.ToObject('{}') == 'mine' and type(JsonMapper.ToObjectFromReader('{}')) == "
        "'table')");
}
