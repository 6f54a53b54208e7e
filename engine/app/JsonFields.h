#pragma once
// Strict reading of records from JSON documents: a member is filled from the key of its name only
// when the JSON value has the member's kind (an integer member accepts only a JSON integer that
// fits), unknown keys are skipped and missing keys keep the member's default. A value of the wrong
// kind throws JsonFieldError naming the key and what was expected; callers add the file name.
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace engine {

class JsonFieldError : public std::runtime_error {
public:
    JsonFieldError(std::string path, std::string reason)
        : std::runtime_error("\"" + path + "\" " + reason),
          path(std::move(path)),
          reason(std::move(reason)) {}
    // The key, with the keys and indexes of the records around it: "Items[2].UID".
    const std::string& Path() const { return path; }
    const std::string& Reason() const { return reason; }

private:
    std::string path;
    std::string reason;
};

namespace json_fields_detail {

[[noreturn]] inline void Mismatch(std::string_view key, std::string_view expected, const nlohmann::json& v) {
    throw JsonFieldError(std::string(key),
                         "must be " + std::string(expected) + ", not " + std::string(v.type_name()));
}

template <class T>
inline constexpr bool kAlwaysFalse = false;

}  // namespace json_fields_detail

// Reads `value` from a JSON value of the right kind. Records nested in a document provide
// `void ReadJson(const nlohmann::json&, T&)` found by argument-dependent look-up.
template <class T>
void ReadJsonValue(std::string_view key, const nlohmann::json& v, T& value) {
    using json_fields_detail::Mismatch;
    if constexpr (std::is_same_v<T, bool>) {
        if (!v.is_boolean()) Mismatch(key, "a boolean", v);
        value = v.get<bool>();
    } else if constexpr (std::is_integral_v<T>) {
        if (!v.is_number_integer()) Mismatch(key, "an integer", v);
        if (v.is_number_unsigned()) {
            const auto u = v.get<std::uint64_t>();
            if (u > static_cast<std::uint64_t>(std::numeric_limits<T>::max()))
                throw JsonFieldError(std::string(key), "is out of range");
            value = static_cast<T>(u);
        } else {
            const auto s = v.get<std::int64_t>();
            if (s < static_cast<std::int64_t>(std::numeric_limits<T>::min()) ||
                (s > 0 &&
                 static_cast<std::uint64_t>(s) > static_cast<std::uint64_t>(std::numeric_limits<T>::max())))
                throw JsonFieldError(std::string(key), "is out of range");
            value = static_cast<T>(s);
        }
    } else if constexpr (std::is_floating_point_v<T>) {
        if (!v.is_number()) Mismatch(key, "a number", v);
        value = v.get<T>();
    } else if constexpr (std::is_same_v<T, std::string>) {
        if (!v.is_string()) Mismatch(key, "a text", v);
        value = v.get<std::string>();
    } else if constexpr (requires { ReadJson(v, value); }) {
        if (!v.is_object()) Mismatch(key, "an object", v);
        try {
            ReadJson(v, value);
        } catch (const JsonFieldError& e) {
            throw JsonFieldError(std::string(key) + "." + e.Path(), e.Reason());
        }
    } else {
        static_assert(json_fields_detail::kAlwaysFalse<T>, "no JSON reader for this member type");
    }
}

template <class T>
void ReadJsonValue(std::string_view key, const nlohmann::json& v, std::vector<T>& value) {
    if (!v.is_array()) json_fields_detail::Mismatch(key, "an array", v);
    std::vector<T> items;
    items.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
        T item{};
        ReadJsonValue(std::string(key) + "[" + std::to_string(i) + "]", v[i], item);
        items.push_back(std::move(item));
    }
    value = std::move(items);
}

// Fills `value` from `object[key]` when the key is present; `object` must be a JSON object.
template <class T>
void ReadJsonField(const nlohmann::json& object, std::string_view key, T& value) {
    const auto it = object.find(key);
    if (it == object.end()) return;
    ReadJsonValue(key, *it, value);
}

}  // namespace engine
