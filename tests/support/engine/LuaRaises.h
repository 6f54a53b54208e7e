#pragma once
// `Test.Raises(f, ...)` for Lua test scripts: calls f, fails the script unless f raised an error
// whose text contains every one of the given fragments. Run it in a domain before the scripts.
namespace engine::test {

inline constexpr const char* kLuaRaises = R"lua(
Test = Test or {}
Test.Raises = function(f, ...)
  local ok, err = pcall(f)
  if ok then error("expected an error, the call succeeded", 2) end
  err = tostring(err)
  for _, text in ipairs({...}) do
    if not string.find(err, text, 1, true) then
      error("error '" .. err .. "' does not contain '" .. text .. "'", 2)
    end
  end
end
)lua";

}  // namespace engine::test
