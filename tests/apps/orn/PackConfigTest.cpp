/*
 * Feeds folders of JSON tables to BuildConfigDatabase and checks both outcomes. The good case
 * writes two tables, decompresses the returned bytes into a database file and reads the cells back
 * through SQLite. The bad cases build from one faulty folder at a time and look for the file name
 * and the reason in the first error. A scratch folder made for each test is the input in both.
 */
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "apps/orn/PackConfig.h"
#include "shell/update/codec/ZipUtils.h"

namespace {

namespace fs = std::filesystem;

class PackConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id plus test name keep parallel runs out of each other's folders.
        folder =
            fs::temp_directory_path() / ("orn-packconfig-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A killed run skips TearDown, so leftovers are cleared here; they would be read as extra
        // tables.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    void Write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
    fs::path folder;
};

TEST_F(PackConfigTest, TablesBecomeOneCompressedDatabaseWithTextCells) {
    Write("Item.json", R"({"columns": ["Id", "Name", "Rewards"],
                          "rows": [["1", "Sword", "1_2;3"], ["2", "it's \"odd\"", ""]]})");
    // A table without rows still counts: Level is expected in the table list after Item.
    Write("Level.json", R"({"columns": ["Id"], "rows": []})");
    const auto build = orn::BuildConfigDatabase(folder);
    ASSERT_TRUE(build.Ok()) << build.errors.front();
    EXPECT_EQ(build.tables, (std::vector<std::string>{"Item", "Level"}));

    const auto bytes = Orn::ZipUtils::Decompress(build.compressed);
    const fs::path db = folder / "out.db";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // SQLite opens it.
    std::ofstream(db, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open_v2(db.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(raw, "select Name, Rewards, typeof(Id) from Item order by Id", -1, &st, nullptr),
        SQLITE_OK);
    std::vector<std::string> got;
    // Cells are collected row by row, three per row. The empty reward must be stored as text,
    // since SQLite returns a null pointer for NULL and no string can be built from that.
    while (sqlite3_step(st) == SQLITE_ROW)
        for (int c = 0; c < 3; ++c)
            got.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(st, c)));
    sqlite3_finalize(st);
    sqlite3_close(raw);
    EXPECT_EQ(got, (std::vector<std::string>{"Sword", "1_2;3", "text", "it's \"odd\"", "", "text"}));
}

TEST_F(PackConfigTest, MalformedTablesAreRefusedNamingTheFileAndPlace) {
    const struct {
        const char* file;
        const char* json;
        const char* fragment;
    } cases[] = {
        {"Bad.json", R"({"columns": ["Id"], "rows": [["1", "2"]]})", "rows[0] has 2 cells for 1 columns"},
        {"Bad.json", R"({"columns": ["Id; DROP TABLE x"], "rows": []})", "is not an identifier"},
        {"Bad.json", R"({"columns": ["Id", "Id"], "rows": []})", "named twice"},
        {"Bad.json", R"({"columns": [], "rows": []})", "names no column"},
        {"Bad.json", R"({"columns": ["Id"], "rows": [[1]]})", "expected"},
        {"Bad.json", "not json", "Bad.json"},
        {"Drop Table.json", R"({"columns": ["Id"], "rows": []})", "table name"},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder; otherwise Bad.json would still be there for the
        // table name case and could supply the first error.
        fs::remove_all(folder);
        fs::create_directories(folder);
        Write(c.file, c.json);
        const auto build = orn::BuildConfigDatabase(folder);
        ASSERT_FALSE(build.Ok()) << c.json;
        EXPECT_TRUE(build.compressed.empty());
        EXPECT_NE(build.errors.front().find(c.fragment), std::string::npos) << build.errors.front();
        EXPECT_NE(build.errors.front().find(c.file), std::string::npos) << build.errors.front();
    }
    fs::remove_all(folder);
    fs::create_directories(folder);
    EXPECT_FALSE(orn::BuildConfigDatabase(folder).Ok()) << "an empty tables folder is refused";
}

}  // namespace
