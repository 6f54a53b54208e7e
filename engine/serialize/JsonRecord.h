#pragma once
// Declares which members of a plain struct are its JSON fields, in the order they are written:
//
//     struct Point { int X = 0; int Y = 0; std::optional<std::string> Label; };
//     ORN_JSON_RECORD(Point, X, Y, Label)
//
// Use it right after the struct, in the struct's own namespace: the mapper finds the declaration by
// argument-dependent lookup. The JSON key of a member is the member's name, spelled exactly.
#include <concepts>
#include <string_view>

#define ORN_JSON_PARENS_ ()
#define ORN_JSON_EXPAND_(...) \
    ORN_JSON_EXPAND4_(ORN_JSON_EXPAND4_(ORN_JSON_EXPAND4_(ORN_JSON_EXPAND4_(__VA_ARGS__))))
#define ORN_JSON_EXPAND4_(...) \
    ORN_JSON_EXPAND3_(ORN_JSON_EXPAND3_(ORN_JSON_EXPAND3_(ORN_JSON_EXPAND3_(__VA_ARGS__))))
#define ORN_JSON_EXPAND3_(...) \
    ORN_JSON_EXPAND2_(ORN_JSON_EXPAND2_(ORN_JSON_EXPAND2_(ORN_JSON_EXPAND2_(__VA_ARGS__))))
#define ORN_JSON_EXPAND2_(...) \
    ORN_JSON_EXPAND1_(ORN_JSON_EXPAND1_(ORN_JSON_EXPAND1_(ORN_JSON_EXPAND1_(__VA_ARGS__))))
#define ORN_JSON_EXPAND1_(...) __VA_ARGS__

// Applies macro(Type, member) to every member; the deferred self-reference lets the expansion
// rescans above walk the list without the preprocessor's ban on recursion.
#define ORN_JSON_FOR_EACH_(macro, Type, ...) \
    __VA_OPT__(ORN_JSON_EXPAND_(ORN_JSON_FOR_EACH_STEP_(macro, Type, __VA_ARGS__)))
#define ORN_JSON_FOR_EACH_STEP_(macro, Type, first, ...) \
    macro(Type, first) __VA_OPT__(ORN_JSON_FOR_EACH_AGAIN_ ORN_JSON_PARENS_(macro, Type, __VA_ARGS__))
#define ORN_JSON_FOR_EACH_AGAIN_() ORN_JSON_FOR_EACH_STEP_

#define ORN_JSON_VISIT_FIELD_(Type, member) visit(std::string_view(#member), &Type::member);

#define ORN_JSON_RECORD(Type, ...)                                                      \
    [[maybe_unused]] inline constexpr std::string_view OrnJsonRecordName(const Type*) { \
        return #Type;                                                                   \
    }                                                                                   \
    template <class OrnJsonVisitor>                                                     \
    constexpr void OrnJsonFields(const Type*, OrnJsonVisitor&& visit) {                 \
        ORN_JSON_FOR_EACH_(ORN_JSON_VISIT_FIELD_, Type, __VA_ARGS__)                    \
    }

// The same for a record of one of our own file formats, which refuses keys that name no member:
// a misspelt key then fails the file instead of being silently ignored.
#define ORN_JSON_STRICT_RECORD(Type, ...)                                           \
    ORN_JSON_RECORD(Type, __VA_ARGS__)                                              \
    [[maybe_unused]] inline constexpr bool OrnJsonRefusesUnknownKeys(const Type*) { \
        return true;                                                                \
    }

namespace engine {

template <class T>
concept JsonStrictRecordType = requires(const T* p) {
    { OrnJsonRefusesUnknownKeys(p) } -> std::convertible_to<bool>;
};

template <class T>
concept JsonRecordType = requires(const T* p) {
    { OrnJsonRecordName(p) } -> std::convertible_to<std::string_view>;
    OrnJsonFields(p, [](std::string_view, auto) {});
};

}  // namespace engine
