/*
 * Passes messages between the C++ protobuf library and a message class written in Lua. Wrapped in
 * a LuaMessage, the Lua object is filled by ParseFrom through its MergeFrom and written by
 * Serialize through its WriteTo. The C++ message supplies the input bytes and judges the output,
 * so the Lua code is measured against another implementation of the wire format. BindProtobuf must
 * come before these methods run, because they use the globals WireType and CodedOutputStream.
 */
#include <gtest/gtest.h>

#include "engine/script/Protobuf.h"
#include "engine/script/Script.h"
#include "tests/engine/script/Message.pb.h"

using namespace engine::script;

namespace {

// An interpreted message class for orn.test.Item, written as hot-fix code would write it.
const char* kItem = R"lua(
local Item = Class("OrnHot.Item")
function Item:ctor() self.id = 0; self.name = ""; self.deltas = {}; self.score = 0; self.active = false; self.ratio = 0 end
function Item:MergeFrom(input)
  while true do
    local tag = input:ReadTag()
    if tag == 0 then break end
    local field = tag >> 3
    if field == 1 then self.id = input:ReadInt32()
    elseif field == 2 then self.name = input:ReadString()
    elseif field == 3 then
      if tag & 7 == WireType.LengthDelimited then
        local limit = input:PushLimit(input:ReadLength())
        while not input:IsAtEnd() do self.deltas[#self.deltas + 1] = input:ReadSInt64() end
        input:PopLimit(limit)
      else
        self.deltas[#self.deltas + 1] = input:ReadSInt64()
      end
    elseif field == 4 then self.score = input:ReadDouble()
    elseif field == 5 then self.active = input:ReadBool()
    elseif field == 6 then self.ratio = input:ReadFloat()
    else input:SkipField(tag) end
  end
end
local function packedSize(self)
  local n = 0
  for _, d in ipairs(self.deltas) do n = n + CodedOutputStream.ComputeSInt64Size(d) end
  return n
end
function Item:CalculateSize()
  local O, n = CodedOutputStream, 0
  if self.id ~= 0 then n = n + 1 + O.ComputeInt32Size(self.id) end
  if self.name ~= "" then n = n + 1 + O.ComputeStringSize(self.name) end
  if #self.deltas > 0 then local p = packedSize(self); n = n + 1 + O.ComputeUInt32Size(p) + p end
  if self.score ~= 0 then n = n + 1 + 8 end
  if self.active then n = n + 2 end
  if self.ratio ~= 0 then n = n + 1 + 4 end
  return n
end
function Item:WriteTo(out)
  if self.id ~= 0 then out:WriteTag(1, WireType.Varint); out:WriteInt32(self.id) end
  if self.name ~= "" then out:WriteTag(2, WireType.LengthDelimited); out:WriteString(self.name) end
  if #self.deltas > 0 then
    out:WriteTag(3, WireType.LengthDelimited); out:WriteLength(packedSize(self))
    for _, d in ipairs(self.deltas) do out:WriteSInt64(d) end
  end
  if self.score ~= 0 then out:WriteTag(4, WireType.Fixed64); out:WriteDouble(self.score) end
  if self.active then out:WriteTag(5, WireType.Varint); out:WriteBool(true) end
  if self.ratio ~= 0 then out:WriteTag(6, WireType.Fixed32); out:WriteFloat(self.ratio) end
end
)lua";

std::vector<std::uint8_t> Bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

}  // namespace

TEST(ScriptProtobuf, InterpretedMessageRoundTripsWithTheCppLibrary) {
    Domain d;
    BindProtobuf(d);
    d.RunText(kItem);

    orn::test::Item original;
    original.set_id(-42);  // negative int32: ten-byte varint
    original.set_name("héros");
    // sint64 uses zigzag coding, which keeps small negatives short: 0, -1 and 1 become 0, 1 and 2
    // and take one byte each. The last two become 2^41 - 1 and 2^51 and take 6 and 8 bytes, so the
    // packed data is 17 bytes long.
    for (long v : {0L, -1L, 1L, -(1L << 40), 1L << 50}) original.add_deltas(v);
    original.set_score(3.25);
    original.set_active(true);
    original.set_ratio(0.5f);

    LuaMessage message(d.Instantiate("OrnHot.Item"));
    ParseFrom(message, Bytes(original.SerializeAsString()));
    d.RunText("probe = nil");
    const auto written = Serialize(message);

    orn::test::Item parsed;
    ASSERT_TRUE(parsed.ParseFromArray(written.data(), static_cast<int>(written.size())));
    EXPECT_EQ(parsed.SerializeAsString(), original.SerializeAsString());
    EXPECT_EQ(parsed.name(), "héros");
    EXPECT_EQ(parsed.deltas(3), -(1L << 40));
    // With tags: id 11, name 8 (é is two bytes in UTF-8), deltas 1 + 1 + 17, score 9, active 2 and
    // ratio 5, 54 bytes in all. The sizes agree only if the library packs deltas as the Lua class
    // does.
    EXPECT_EQ(message.CalculateSize(), static_cast<int>(original.ByteSizeLong()));
}

TEST(ScriptProtobuf, UnknownFieldsAreSkippedAndBadInputRaises) {
    Domain d;
    BindProtobuf(d);
    d.RunText(kItem);
    // Field 9 (varint 7) is unknown to the Lua class, then id = 5.
    const std::vector<std::uint8_t> withUnknown = {0x48, 0x07, 0x08, 0x05};
    // A tag is the field number times 8 plus the wire type: 0x48 is field 9 and 0x08 is field 1,
    // both varints. MergeFrom passes the first to SkipField, which consumes its value so that the
    // next read meets a tag again.
    LuaMessage message(d.Instantiate("OrnHot.Item"));
    ParseFrom(message, withUnknown);
    // The unknown field isn't kept, and fields still at their default are not written.
    EXPECT_EQ(Serialize(message), (std::vector<std::uint8_t>{0x08, 0x05}));

    // A string field that claims more bytes than there are.
    const std::vector<std::uint8_t> truncated = {0x12, 0x05, 'a', 'b'};
    try {
        // 0x12 is field 2, length-delimited; the length says 5 and two bytes follow.
        ParseFrom(message, truncated);
        FAIL();
    } catch (const ScriptError& e) {
        EXPECT_NE(e.Message().find("cannot read string"), std::string::npos) << e.Message();
    }
}

TEST(ScriptProtobuf, MissingMethodNamesTheClassAndInterface) {
    Domain d;
    BindProtobuf(d);
    d.RunText("local M = Class('OrnHot.NoSize'); function M:MergeFrom(i) end; function M:WriteTo(o) end");
    LuaMessage message(d.Instantiate("OrnHot.NoSize"));
    try {
        // Building the wrapper succeeds; the missing method is reported when it is called.
        message.CalculateSize();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(
            e.what(),
            "can't find the method: OrnHot.NoSize.CalculateSize:Google.Protobuf.IMessage, paramCount=0");
    }
}
