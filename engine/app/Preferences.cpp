/*
 * Keeps integers and texts in a map sorted by key and moves them to and from one JSON object. The
 * constructor loads the file and throws at the first thing it cannot take; OpenOrRecover wraps it,
 * renames the bad file and goes on with an empty store. Setters and deletes raise the unsaved flag
 * only when something really changes. Save uses that flag, together with the existence of the
 * file, to decide whether to write.
 */
#include "engine/app/Preferences.h"

#include <chrono>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include <fmt/chrono.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "engine/app/AtomicFile.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"

namespace engine {

namespace {

// A name beside the damaged file that nothing else uses: the time makes it telling, the counter
// makes it unique when several damaged files are set aside within one second.
std::filesystem::path AsideName(const std::filesystem::path& file) {
    // Cut to whole seconds because %S can print the fraction of a finer clock value.
    const auto now = std::chrono::time_point_cast<std::chrono::seconds>(std::chrono::system_clock::now());
    const std::string stamp = fmt::format("{:%Y%m%dT%H%M%SZ}", now);
    for (int n = 0;; ++n) {
        std::filesystem::path aside = file;
        aside += n == 0 ? ".damaged-" + stamp : fmt::format(".damaged-{}-{}", stamp, n);
        std::error_code ec;  // not found is what we look for; other errors surface in the rename
        // symlink_status looks at the name itself, so a dangling link counts as taken. The limit
        // on n ends the loop even if every name looks taken.
        if (!std::filesystem::exists(std::filesystem::symlink_status(aside, ec)) || n >= 1000) return aside;
    }
}

}  // namespace

Preferences Preferences::OpenOrRecover(std::filesystem::path file) {
    try {
        // The path is copied, not moved, because the handler below still needs it.
        return Preferences(file);
    } catch (const std::runtime_error& e) {
        const std::filesystem::path aside = AsideName(file);
        std::error_code ec;
        // The error code overload keeps a failed rename from throwing, so the application still
        // starts and the log tells which case it was.
        std::filesystem::rename(file, aside, ec);
        if (ec)
            Log::Error(
                fmt::format("{}; it could not be moved aside to {} ({}); starting with empty preferences",
                            e.what(), aside.string(), ec.message()));
        else
            Log::Error(fmt::format("{}; it was moved aside to {}; starting with empty preferences", e.what(),
                                   aside.string()));
        // Setting the file on a default store skips loading. The unsaved flag stays false, yet
        // after a successful move the file is missing, so the next Save writes an empty object.
        Preferences empty;
        empty.file = std::move(file);
        return empty;
    }
}

Preferences::Preferences(std::filesystem::path file) : file(std::move(file)) {
    std::error_code ec;
    // The member is meant here: the parameter of the same name has been moved from.
    if (!std::filesystem::exists(this->file, ec)) return;
    const std::string prefix = "bad preferences file " + this->file.string() + ": ";
    std::string text;
    try {
        text = ReadWholeFile(this->file);
    } catch (const std::exception& e) {
        throw std::runtime_error(prefix + e.what());
    }
    nlohmann::json document;
    try {
        document = nlohmann::json::parse(text);
    } catch (const nlohmann::json::exception& e) {  // parse_error, or out_of_range for "1e400"
        throw std::runtime_error(prefix + "not valid JSON: " + e.what());
    }
    // The parser accepts any JSON value at the top, so a text such as [1] gets this far and is
    // refused as an array.
    if (!document.is_object())
        throw std::runtime_error(prefix + "the document must be a JSON object, not " +
                                 std::string(document.type_name()));
    // Values go straight into the map and not through the setters, so a freshly loaded store has
    // no unsaved changes.
    for (const auto& [key, v] : document.items()) {
        if (v.is_string()) {
            values.emplace(key, v.get<std::string>());
        } else if (v.is_number_integer()) {
            // The parser holds non-negative integers as unsigned and negative ones as signed, so
            // each is compared in its own type. 2147483647 fits; 2147483648 and -2147483649 throw
            // instead of wrapping in the cast below.
            const bool fits =
                v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= static_cast<std::uint64_t>(std::numeric_limits<int>::max())
                    : v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                          v.get<std::int64_t>() <= std::numeric_limits<int>::max();
            if (!fits) throw std::runtime_error(prefix + "\"" + key + "\" is out of the integer range");
            values.emplace(key, static_cast<int>(v.get<std::int64_t>()));
        } else {
            // Numbers with a fraction part end here too, even 1.0, as do booleans, null, arrays
            // and nested objects.
            throw std::runtime_error(prefix + "\"" + key + "\" must be an integer or a text, not " +
                                     std::string(v.type_name()));
        }
    }
}

int Preferences::GetInt(std::string_view key, int defaultValue) const {
    const auto it = values.find(key);
    if (it == values.end()) return defaultValue;
    // get_if gives null when the key holds a text, which leads to the default.
    const int* v = std::get_if<int>(&it->second);
    return v ? *v : defaultValue;
}

std::string Preferences::GetString(std::string_view key, std::string_view defaultValue) const {
    const auto it = values.find(key);
    if (it == values.end()) return std::string(defaultValue);
    const std::string* v = std::get_if<std::string>(&it->second);
    return v ? *v : std::string(defaultValue);
}

void Preferences::SetInt(std::string_view key, int value) {
    const auto it = values.find(key);
    // The kind is tested first because std::get throws on the other one. Setting 5 over 5 returns
    // here, while setting 5 over the text "5" replaces it.
    if (it != values.end() && std::holds_alternative<int>(it->second) && std::get<int>(it->second) == value)
        return;
    values.insert_or_assign(std::string(key), value);
    unsaved = true;
}

void Preferences::SetString(std::string_view key, std::string_view value) {
    const auto it = values.find(key);
    if (it != values.end() && std::holds_alternative<std::string>(it->second) &&
        std::get<std::string>(it->second) == value)
        return;
    values.insert_or_assign(std::string(key), std::string(value));
    unsaved = true;
}

bool Preferences::HasKey(std::string_view key) const {
    return values.find(key) != values.end();
}

// Finding first tells whether anything will change; deleting an absent key leaves the flag alone.
void Preferences::DeleteKey(std::string_view key) {
    const auto it = values.find(key);
    if (it == values.end()) return;
    values.erase(it);
    unsaved = true;
}

void Preferences::DeleteAll() {
    if (values.empty()) return;
    values.clear();
    unsaved = true;
}

void Preferences::Save(FileDurability durability) const {
    if (file.empty()) return;
    std::error_code ec;
    // A missing file is written even without changes, so saving a new, empty store creates it.
    if (!unsaved && std::filesystem::exists(file, ec)) return;
    // Starting from an explicit object makes an empty store save as {} and not null. The ordered
    // type keeps the sorted order in which the map hands out its keys.
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    // No structured binding here: clang 14 (the fuzz build) cannot capture one in a lambda.
    for (const auto& entry : values)
        std::visit([&](const auto& x) { document[entry.first] = x; }, entry.second);
    // A text that is not valid UTF-8 is saved with replacement characters rather than making the
    // whole store unsavable.
    WriteFileAtomically(file, document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) + "\n",
                        durability);
    // Not reached when the write throws, so a later Save tries again.
    unsaved = false;
}

}  // namespace engine
