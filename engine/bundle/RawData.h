#pragma once
// Bytes and text shipped as they are: tables, scripts, anything without a kind of its own.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/bundle/Asset.h"

namespace engine {

struct AssetSource;

class RawData : public Asset {
public:
    static constexpr std::string_view kTypeName = "RawData";
    RawData(std::string name, std::vector<std::uint8_t> bytes)
        : Asset(std::move(name)), bytes(std::move(bytes)) {}

    std::string_view GetTypeName() const override { return kTypeName; }
    const std::vector<std::uint8_t>& GetBytes() const { return bytes; }
    // The bytes as text, without a leading UTF-8 byte-order mark (desktop editors like to add one).
    std::string GetText() const;

    static std::shared_ptr<Asset> Decode(const AssetSource& source);

protected:
    void Release() override { std::vector<std::uint8_t>().swap(bytes); }

private:
    std::vector<std::uint8_t> bytes;
};

}  // namespace engine
