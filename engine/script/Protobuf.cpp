/*
 * Gives Lua code protobuf's coded streams and lets C++ parse and serialize messages through
 * IMessage. BindInput and BindOutput register the stream methods, and LuaMessage forwards its
 * three virtual calls to script methods by index. ParseFrom and Serialize wrap a byte buffer in a
 * stream and hand it to the message. The reading helpers turn the library's false returns into
 * exceptions, so a script never sees a half-read value.
 */
#include "engine/script/Protobuf.h"

#include <bit>
#include <cstring>
#include <stdexcept>
#include <string>

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl_lite.h>
#include <google/protobuf/wire_format_lite.h>

#include "engine/script/Domain.h"

namespace engine::script {

namespace {

using google::protobuf::internal::WireFormatLite;
using google::protobuf::io::CodedInputStream;
using google::protobuf::io::CodedOutputStream;

[[noreturn]] void Malformed(const char* what) {
    throw std::runtime_error(std::string("malformed protocol buffer: cannot read ") + what);
}

// The library keeps only the low 32 bits of a longer varint; it fails when the input ends early or
// the varint is overlong.
std::uint32_t Varint32(CodedInputStream& s, const char* what) {
    std::uint32_t v = 0;
    if (!s.ReadVarint32(&v)) Malformed(what);
    return v;
}
std::uint64_t Varint64(CodedInputStream& s, const char* what) {
    std::uint64_t v = 0;
    if (!s.ReadVarint64(&v)) Malformed(what);
    return v;
}

void BindInput(Domain& domain) {
    // int32 is read as a 64-bit varint because negative values are written sign-extended to ten
    // bytes; the cast keeps the low half. uint32 is widened so that 4294967295 stays positive in
    // Lua, while uint64 shares Lua's signed integer and shows its largest value as -1. The sint
    // readers undo zigzag, so a raw 3 means -2. PushLimit returns the previous limit, which has to
    // be handed back to PopLimit once the nested message is read.
    domain.Class<CodedInputStream>("CodedInputStream")
        .Method("ReadTag", [](CodedInputStream& s) { return s.ReadTag(); })
        .Method("ReadInt32",
                [](CodedInputStream& s) { return static_cast<std::int32_t>(Varint64(s, "int32")); })
        .Method("ReadInt64",
                [](CodedInputStream& s) { return static_cast<std::int64_t>(Varint64(s, "int64")); })
        .Method("ReadUInt32",
                [](CodedInputStream& s) { return static_cast<std::int64_t>(Varint32(s, "uint32")); })
        .Method("ReadUInt64",
                [](CodedInputStream& s) { return static_cast<std::int64_t>(Varint64(s, "uint64")); })
        .Method("ReadSInt32",
                [](CodedInputStream& s) { return WireFormatLite::ZigZagDecode32(Varint32(s, "sint32")); })
        .Method("ReadSInt64",
                [](CodedInputStream& s) { return WireFormatLite::ZigZagDecode64(Varint64(s, "sint64")); })
        .Method("ReadBool", [](CodedInputStream& s) { return Varint64(s, "bool") != 0; })
        .Method("ReadFloat",
                [](CodedInputStream& s) {
                    std::uint32_t v = 0;
                    if (!s.ReadLittleEndian32(&v)) Malformed("float");
                    // Reinterprets the bits rather than converting the number: 0x3F800000 becomes
                    // 1.0.
                    return std::bit_cast<float>(v);
                })
        .Method("ReadDouble",
                [](CodedInputStream& s) {
                    std::uint64_t v = 0;
                    if (!s.ReadLittleEndian64(&v)) Malformed("double");
                    return std::bit_cast<double>(v);
                })
        .Method("ReadString",
                [](CodedInputStream& s) {
                    const std::uint32_t n = Varint32(s, "string length");
                    std::string out;
                    // Fails when fewer than `n` bytes remain, so a cut-off string throws instead
                    // of coming back short.
                    if (!s.ReadString(&out, static_cast<int>(n))) Malformed("string");
                    return out;
                })
        .Method("ReadLength",
                [](CodedInputStream& s) { return static_cast<std::int64_t>(Varint32(s, "length")); })
        .Method("PushLimit", [](CodedInputStream& s, int n) { return s.PushLimit(n); })
        .Method("PopLimit", [](CodedInputStream& s, int limit) { s.PopLimit(limit); })
        .Method("SkipField",
                [](CodedInputStream& s, std::uint32_t tag) {
                    // The low three bits of the tag say how to skip. Tag 18 is field 2 with wire
                    // type 2, so a length is read and that many bytes are passed over.
                    if (!WireFormatLite::SkipField(&s, tag)) Malformed("skipped field");
                })
        .Method("IsAtEnd", [](CodedInputStream& s) { return s.BytesUntilLimit() == 0 || s.ExpectAtEnd(); });
}

void BindOutput(Domain& domain) {
    // WriteTag builds the tag from its parts, field 2 with wire type 2 giving 18, whereas
    // WriteRawTag expects it already combined. Each writer mirrors the reader of the same name,
    // and the matching Compute function must use the same encoding, or the sizes a message
    // announces will not match its bytes.
    domain.Class<CodedOutputStream>("CodedOutputStream")
        .Method("WriteTag", [](CodedOutputStream& s, std::uint32_t field,
                               std::uint32_t wire) { s.WriteTag((field << 3) | wire); })
        .Method("WriteRawTag", [](CodedOutputStream& s, std::uint32_t tag) { s.WriteTag(tag); })
        .Method("WriteInt32", [](CodedOutputStream& s, std::int32_t v) { s.WriteVarint32SignExtended(v); })
        .Method("WriteInt64",
                [](CodedOutputStream& s, std::int64_t v) { s.WriteVarint64(static_cast<std::uint64_t>(v)); })
        .Method("WriteUInt32", [](CodedOutputStream& s, std::uint32_t v) { s.WriteVarint32(v); })
        .Method("WriteUInt64",
                [](CodedOutputStream& s, std::int64_t v) { s.WriteVarint64(static_cast<std::uint64_t>(v)); })
        .Method("WriteSInt32", [](CodedOutputStream& s,
                                  std::int32_t v) { s.WriteVarint32(WireFormatLite::ZigZagEncode32(v)); })
        .Method("WriteSInt64", [](CodedOutputStream& s,
                                  std::int64_t v) { s.WriteVarint64(WireFormatLite::ZigZagEncode64(v)); })
        .Method("WriteBool", [](CodedOutputStream& s, bool v) { s.WriteVarint32(v ? 1 : 0); })
        .Method("WriteFloat",
                [](CodedOutputStream& s, float v) { s.WriteLittleEndian32(std::bit_cast<std::uint32_t>(v)); })
        .Method("WriteDouble", [](CodedOutputStream& s,
                                  double v) { s.WriteLittleEndian64(std::bit_cast<std::uint64_t>(v)); })
        .Method("WriteString",
                [](CodedOutputStream& s, std::string_view v) {
                    // The prefix counts bytes, not characters, and no terminator follows the data.
                    s.WriteVarint32(static_cast<std::uint32_t>(v.size()));
                    s.WriteRaw(v.data(), static_cast<int>(v.size()));
                })
        .Method("WriteLength", [](CodedOutputStream& s, std::uint32_t n) { s.WriteVarint32(n); })
        .Static(
            "ComputeInt32Size",
            [](std::int32_t v) { return static_cast<int>(CodedOutputStream::VarintSize32SignExtended(v)); })
        .Static("ComputeInt64Size",
                [](std::int64_t v) {
                    // A negative value becomes a large unsigned one and takes the full ten bytes.
                    return static_cast<int>(CodedOutputStream::VarintSize64(static_cast<std::uint64_t>(v)));
                })
        .Static("ComputeUInt32Size",
                [](std::uint32_t v) { return static_cast<int>(CodedOutputStream::VarintSize32(v)); })
        .Static("ComputeUInt64Size",
                [](std::int64_t v) {
                    return static_cast<int>(CodedOutputStream::VarintSize64(static_cast<std::uint64_t>(v)));
                })
        .Static(
            "ComputeSInt32Size",
            [](std::int32_t v) {
                // Zigzag comes first, as in the writer, so small negatives stay short: -1 maps to
                // 1 and takes one byte, 64 maps to 128 and takes two.
                return static_cast<int>(CodedOutputStream::VarintSize32(WireFormatLite::ZigZagEncode32(v)));
            })
        .Static(
            "ComputeSInt64Size",
            [](std::int64_t v) {
                return static_cast<int>(CodedOutputStream::VarintSize64(WireFormatLite::ZigZagEncode64(v)));
            })
        .Static("ComputeStringSize",
                [](std::string_view v) {
                    // Counts the length prefix plus the data: 3 bytes need 4, 200 bytes need 202.
                    return static_cast<int>(
                        CodedOutputStream::VarintSize32(static_cast<std::uint32_t>(v.size())) + v.size());
                })
        .Static("ComputeTagSize", [](std::uint32_t field) {
            // The wire type can be left out because the low three bits never change the length.
            // Field 15 gives 120 and one byte, field 16 gives 128 and two.
            return static_cast<int>(CodedOutputStream::VarintSize32(field << 3));
        });
    domain.Enum<int>("WireType", {{"Varint", 0}, {"Fixed64", 1}, {"LengthDelimited", 2}, {"Fixed32", 5}});
}

}  // namespace

void BindProtobuf(Domain& domain) {
    BindInput(domain);
    BindOutput(domain);
}

std::span<const AdaptMethod> LuaMessage::GetAdaptMethods() const {
    // The order is fixed: the positions 0, 1 and 2 are the indexes passed to Invoke below. The
    // array is static so that the returned span stays valid.
    static const AdaptMethod methods[] = {{"MergeFrom", 1}, {"WriteTo", 1}, {"CalculateSize", 0}};
    return methods;
}

void LuaMessage::MergeFrom(CodedInputStream& input) {
    // The script gets a pointer to the caller's stream, which in ParseFrom is a local, so it must
    // not be kept after the call.
    Invoke<void>(0, &input);
}
void LuaMessage::WriteTo(CodedOutputStream& output) {
    Invoke<void>(1, &output);
}
int LuaMessage::CalculateSize() {
    return Invoke<int>(2);
}

void ParseFrom(IMessage& message, std::span<const std::uint8_t> bytes) {
    // Reads straight from the caller's bytes without copying them, so they must stay alive and
    // unchanged until MergeFrom returns.
    CodedInputStream input(bytes.data(), static_cast<int>(bytes.size()));
    message.MergeFrom(input);
}

std::vector<std::uint8_t> Serialize(IMessage& message) {
    const int size = message.CalculateSize();
    // Checked before the comparison below, where the cast would turn -1 into a huge size.
    if (size < 0) throw std::runtime_error("message size is negative");
    std::string out;
    {
        google::protobuf::io::StringOutputStream stream(&out);
        CodedOutputStream output(&stream);
        message.WriteTo(output);
        // The string stream enlarges `out` ahead of the data. Trim flushes what is pending and
        // gives the unused tail back, so the error check and the size comparison must come after
        // it.
        output.Trim();
        if (output.HadError()) throw std::runtime_error("message could not be written");
    }
    // Catches a CalculateSize that disagrees with WriteTo: 12 bytes written against an announced
    // 10 throws. Inside a parent message such a size would be a wrong length prefix and would
    // misplace everything after it.
    if (out.size() != static_cast<std::size_t>(size)) {
        throw std::runtime_error("message wrote " + std::to_string(out.size()) +
                                 " bytes but its CalculateSize said " + std::to_string(size));
    }
    return {out.begin(), out.end()};
}

}  // namespace engine::script
