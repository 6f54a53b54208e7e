#pragma once
// Protocol Buffers coded streams for Lua, so that an interpreted class can implement a message:
// MergeFrom(input) reads fields from a CodedInputStream, WriteTo(output) writes them to a
// CodedOutputStream, CalculateSize() answers the encoded size.
//
// Lua sees CodedInputStream with ReadTag (0 at the end), ReadInt32, ReadInt64, ReadUInt32,
// ReadUInt64, ReadSInt32, ReadSInt64, ReadBool, ReadFloat, ReadDouble, ReadString (also bytes),
// ReadLength, PushLimit/PopLimit, SkipField(tag), IsAtEnd; and CodedOutputStream with WriteTag
// (field, wireType), WriteRawTag(tag), WriteInt32, WriteInt64, WriteUInt32, WriteUInt64,
// WriteSInt32, WriteSInt64, WriteBool, WriteFloat, WriteDouble, WriteString, WriteLength; the
// static size helpers CodedOutputStream.ComputeInt32Size, ComputeInt64Size, ComputeUInt32Size,
// ComputeUInt64Size, ComputeSInt32Size, ComputeSInt64Size, ComputeStringSize, ComputeTagSize and
// the WireType table (Varint 0, Fixed64 1, LengthDelimited 2, Fixed32 5). A malformed input
// raises a Lua error naming what could not be read.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "engine/script/Adaptor.h"

namespace google::protobuf::io {
class CodedInputStream;
class CodedOutputStream;
}  // namespace google::protobuf::io

namespace engine::script {

class Domain;

void BindProtobuf(Domain& domain);

// The message interface that interpreted message classes implement.
class IMessage {
public:
    virtual ~IMessage() = default;
    virtual void MergeFrom(google::protobuf::io::CodedInputStream& input) = 0;
    virtual void WriteTo(google::protobuf::io::CodedOutputStream& output) = 0;
    virtual int CalculateSize() = 0;
};

// An interpreted message instance seen as IMessage: method table [("MergeFrom", 1),
// ("WriteTo", 1), ("CalculateSize", 0)].
class LuaMessage : public IMessage, public Adaptor {
public:
    using Adaptor::Adaptor;
    void MergeFrom(google::protobuf::io::CodedInputStream& input) override;
    void WriteTo(google::protobuf::io::CodedOutputStream& output) override;
    int CalculateSize() override;

protected:
    std::span<const AdaptMethod> GetAdaptMethods() const override;
    std::string CompiledBaseName() const override { return "Google.Protobuf.IMessage"; }
};

// Whole-message helpers over the coded streams.
void ParseFrom(IMessage& message, std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> Serialize(IMessage& message);

}  // namespace engine::script
