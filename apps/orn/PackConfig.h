#pragma once
// The configuration database of a content folder: every table of the folder's "tables/" becomes a
// table of one SQLite 3 database, and the database is shipped zlib-compressed as the resource
// "Config" beside the bundles.
//
// A table file is "tables/<Name>.json":
//
//   { "columns": ["Id", "Name", "Rewards"],
//     "rows": [ ["1", "Sword", "1_2;3"], ["2", "Shield", ""] ] }
//
// Every cell is text (the hot-fix code's parser gives them their types); every row has one cell per
// column. Table and column names are identifiers: a letter or "_", then letters, digits or "_".
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace orn {

struct ConfigBuild {
    // Problems found, each naming its file; when not empty there is no database.
    std::vector<std::string> errors;
    // The zlib stream of the database file.
    std::vector<std::uint8_t> compressed;
    std::vector<std::string> tables;  // in name order
    bool Ok() const { return errors.empty(); }
};

// Reads every "*.json" of `tablesFolder` (in name order) and builds the compressed database.
// A folder without tables gives an error: an empty configuration is never what a game ships.
ConfigBuild BuildConfigDatabase(const std::filesystem::path& tablesFolder);

}  // namespace orn
