/*
 * Encodes and decodes Base64 with OpenSSL's block functions, fed in pieces so that lengths fit an
 * int. Decoding first strips whitespace and checks length, padding and alphabet itself, and then
 * corrects the decoded size for the padding.
 */
#include "shell/update/codec/detail/Base64.h"

#include <openssl/evp.h>

#include <algorithm>
#include <stdexcept>

namespace Orn::detail {
namespace {

// EVP_EncodeBlock and EVP_DecodeBlock take int lengths: work in pieces of whole groups.
constexpr std::size_t kEncodePiece = 3 * (1u << 28);
// Being a multiple of 4, a piece never splits a group, so padding can occur only in the last
// piece.
constexpr std::size_t kDecodePiece = 4 * (1u << 28);

bool IsAlphabet(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/';
}

bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes) {
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters. The zero that
    // EVP_EncodeBlock appends lands on the next piece's start or on the string's own terminator.
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    std::size_t at = 0;
    while (!bytes.empty()) {
        const std::size_t piece = std::min(bytes.size(), kEncodePiece);
        at += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + at),
                                                       bytes.data(), static_cast<int>(piece)));
        bytes = bytes.subspan(piece);
    }
    text.resize(at);
    return text;
}

std::vector<std::uint8_t> Base64Decode(std::string_view text) {
    std::string clean;
    clean.reserve(text.size());
    for (char c : text)
        if (!IsSpace(c)) clean.push_back(c);
    if (clean.size() % 4 != 0) throw std::invalid_argument("Base64 text length is not a multiple of 4");
    std::size_t pad = 0;
    // The length is a nonzero multiple of 4 here, so size() - 2 cannot underflow.
    if (!clean.empty() && clean.back() == '=') pad = clean[clean.size() - 2] == '=' ? 2 : 1;
    // A "=" before the counted padding is rejected here: "A===" counts 2 and fails on its second
    // character.
    for (std::size_t i = 0; i < clean.size() - pad; ++i)
        if (!IsAlphabet(clean[i])) throw std::invalid_argument("Text is not Base64");

    // EVP_DecodeBlock keeps the zero bytes that the padding stands for; drop them afterwards.
    std::vector<std::uint8_t> bytes(clean.size() / 4 * 3);
    std::size_t at = 0;
    for (std::size_t from = 0; from < clean.size(); from += kDecodePiece) {
        const std::size_t piece = std::min(clean.size() - from, kDecodePiece);
        const int produced =
            EVP_DecodeBlock(bytes.data() + at, reinterpret_cast<const unsigned char*>(clean.data() + from),
                            static_cast<int>(piece));
        if (produced < 0) throw std::invalid_argument("Text is not Base64");
        at += static_cast<std::size_t>(produced);
    }
    // "QQ==" decodes to 3 bytes with pad 2, leaving 1.
    bytes.resize(at - pad);
    return bytes;
}

}  // namespace Orn::detail
