#pragma once
// The Lua API reference as Markdown, written from a domain's ApiRegistry: every table, class, enum
// and value type with its members and signatures, the callback shapes the members take, and
// hand-written sections (conventions) around them. Deterministic: the same registrations give the
// same text byte for byte, which lets a test compare the checked-in reference with the bindings.
#include <string>
#include <vector>

#include "engine/script/Api.h"

namespace engine::script {

struct ApiSection {
    std::string title;
    std::string text;  // Markdown
};

struct ApiReferenceText {
    std::string title;
    std::string introduction;
    std::vector<ApiSection> before;  // after the introduction, before the classes
    std::vector<ApiSection> after;   // after the callback types
};

std::string WriteApiReference(const ApiRegistry& api, const ApiReferenceText& text);

}  // namespace engine::script
