/*
 * Turns the type of a JSON value into a short English phrase with its article, ready to follow
 * "found" in an error message.
 */
#pragma once
// How error messages name the kind of a JSON value ("found a string").
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine::detail {

inline std::string_view JsonKindOf(const nlohmann::json& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
            return "null";
        case nlohmann::json::value_t::boolean:
            return "a boolean";
        // nlohmann parses 5 as unsigned and -5 as signed, a split that means nothing to a
        // document's author.
        case nlohmann::json::value_t::number_integer:
        case nlohmann::json::value_t::number_unsigned:
            return "an integer";
        case nlohmann::json::value_t::number_float:
            return "a number";
        case nlohmann::json::value_t::string:
            return "a string";
        case nlohmann::json::value_t::array:
            return "an array";
        case nlohmann::json::value_t::object:
            return "an object";
        // Binary and discarded values end here.
        default:
            return "an unsupported value";
    }
}

}  // namespace engine::detail
