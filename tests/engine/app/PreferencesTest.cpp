/*
 * Tests a small store of integers and texts kept under string keys in a JSON file. Changes stay in
 * memory until a save, which writes through a temporary file and is skipped when nothing changed.
 * Loading has two behaviours: the store on its own throws on a bad file and leaves it alone, while
 * a device moves the file aside, logs an error and starts with an empty store. Reopening the
 * sandbox stands for a restart, so references into the previous device are fetched anew after it.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "engine/app/Device.h"
#include "engine/app/Preferences.h"
#include "engine/core/Log.h"
#include "engine/core/WholeFile.h"
#include "tests/support/device/DeviceSandbox.h"
#include "tests/support/device/FailingWrites.h"

namespace engine {
namespace {

using test::DeviceSandbox;
using test::FailingWrites;
using test::FolderEntries;

std::string ReadFile(const std::filesystem::path& file) {
    return ReadWholeFile(file);
}

TEST(Preferences, KeysHoldOneIntegerOrOneTextAndTheOtherKindReadsAsTheDefault) {
    Preferences prefs;
    EXPECT_FALSE(prefs.HasKey("ELangType"));
    EXPECT_EQ(prefs.GetInt("ELangType", -1), -1);
    EXPECT_EQ(prefs.GetString("ELangType", "none"), "none");

    prefs.SetInt("ELangType", 2);
    EXPECT_TRUE(prefs.HasKey("ELangType"));
    EXPECT_EQ(prefs.GetInt("ELangType", -1), 2);
    EXPECT_EQ(prefs.GetString("ELangType", "none"), "none");

    // Setting a key replaces its value together with its kind. The integer 2 is gone, and GetInt()
    // falls back to the default without trying to convert the text.
    prefs.SetString("ELangType", "en");
    EXPECT_EQ(prefs.GetInt("ELangType", -1), -1);
    EXPECT_EQ(prefs.GetString("ELangType"), "en");

    // Zero is a value like others: the key counts as present.
    prefs.SetInt("CONFIG_MD5", 0);
    prefs.DeleteKey("ELangType");
    // Deleting an unknown key is allowed and does nothing.
    prefs.DeleteKey("never-set");
    EXPECT_FALSE(prefs.HasKey("ELangType"));
    EXPECT_TRUE(prefs.HasKey("CONFIG_MD5"));
    prefs.DeleteAll();
    EXPECT_FALSE(prefs.HasKey("CONFIG_MD5"));
}

TEST(Preferences, SavedValuesOfBothKindsComeBackAfterARestart) {
    DeviceSandbox sandbox;
    Preferences& prefs = sandbox.GetDevice().GetPreferences();
    prefs.SetInt("Reporter_msglog", 1);
    // The smallest 32-bit integer is written as a difference because 2147483648 by itself does not
    // fit an int.
    prefs.SetInt("negative", -2147483647 - 1);
    prefs.SetString("CONFIG_MD5", "0123456789abcdef0123456789abcdef");
    // Covers text beyond ASCII, quotes and a line break, which the file format has to encode and
    // restore exactly.
    prefs.SetString("text", "中文 \"quoted\"\n");
    prefs.SetString("empty", "");
    // Listed before the save, with just the store's file added, so a temporary left behind would
    // show up as an extra name.
    auto expected = FolderEntries(sandbox.Root());
    expected.insert("prefs.json");
    prefs.Save();
    EXPECT_EQ(FolderEntries(sandbox.Root()), expected) << "only the file itself may be added";

    Preferences& loaded = sandbox.Reopen().GetPreferences();
    EXPECT_EQ(loaded.GetInt("Reporter_msglog"), 1);
    EXPECT_EQ(loaded.GetInt("negative"), -2147483647 - 1);
    EXPECT_EQ(loaded.GetString("CONFIG_MD5"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(loaded.GetString("text"), "中文 \"quoted\"\n");
    EXPECT_TRUE(loaded.HasKey("empty"));
    // The kind survives as well: a text loaded from the file still reads as the default when asked
    // for as an integer.
    EXPECT_EQ(loaded.GetInt("CONFIG_MD5", 7), 7);
}

TEST(Preferences, UnsavedWritesAreLostAtARestart) {
    DeviceSandbox sandbox;
    sandbox.GetDevice().GetPreferences().SetInt("k", 1);
    // Reopening must not save on its own; only Save() or a quit writes the file.
    EXPECT_FALSE(sandbox.Reopen().GetPreferences().HasKey("k"));
}

// An unchanged store is not written again; any real change, and a file that went missing, is. A
// space appended to the file (still the same JSON) tells whether a save replaced it.
TEST(Preferences, SaveWritesOnlyWhatChangedSinceTheFileWasReadOrWritten) {
    DeviceSandbox sandbox;
    const auto file = sandbox.Root() / "prefs.json";
    // Does nothing without a file, because opening one for appending would create it.
    const auto mark = [&] {
        if (!std::filesystem::exists(file)) return;
        std::ofstream(file, std::ios::app) << ' ';
    };
    // Relies on a saved file never ending in a space: a space still at the end means the file was
    // left alone.
    const auto replaced = [&] {
        const std::string text = ReadFile(file);
        return text.empty() || text.back() != ' ';
    };
    // A pointer and not a reference, since it is aimed at the reopened store further down.
    Preferences* prefs = &sandbox.GetDevice().GetPreferences();
    prefs->SetInt("k", 1);
    prefs->SetString("t", "x");
    prefs->Save();

    struct Step {
        const char* what;
        std::function<void(Preferences&)> change;
        bool unsaved;  // what the store says before the save
        bool written;
    };
    // The steps run on one store and build on each other. The key "k" goes from 1 to 2 and then to
    // the text "2", so order matters. In the last step the store itself has no unsaved change, yet
    // the save must write because the file is gone; this is the one place where the two flags
    // differ.
    const std::vector<Step> steps = {
        {"nothing", [](Preferences&) {}, false, false},
        {"the same integer", [](Preferences& p) { p.SetInt("k", 1); }, false, false},
        {"the same text", [](Preferences& p) { p.SetString("t", "x"); }, false, false},
        {"a key that is not there deleted", [](Preferences& p) { p.DeleteKey("none"); }, false, false},
        {"a new integer", [](Preferences& p) { p.SetInt("k", 2); }, true, true},
        {"an integer turned text", [](Preferences& p) { p.SetString("k", "2"); }, true, true},
        {"a new text", [](Preferences& p) { p.SetString("t", "y"); }, true, true},
        {"a key deleted", [](Preferences& p) { p.DeleteKey("t"); }, true, true},
        {"everything deleted", [](Preferences& p) { p.DeleteAll(); }, true, true},
        {"an empty store cleared again", [](Preferences& p) { p.DeleteAll(); }, false, false},
        {"the file removed", [&](Preferences&) { std::filesystem::remove(file); }, false, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Comes before the change, so that the step removing the file also removes the mark.
        mark();
        step.change(*prefs);
        EXPECT_EQ(prefs->HasUnsavedChanges(), step.unsaved);
        prefs->Save();
        EXPECT_FALSE(prefs->HasUnsavedChanges());
        // Stops here if the file is missing, since replaced() could not read it.
        ASSERT_TRUE(std::filesystem::exists(file));
        EXPECT_EQ(replaced(), step.written);
    }

    // A store just read from its file has nothing to write.
    prefs->SetInt("k", 5);
    prefs->Save();
    prefs = &sandbox.Reopen().GetPreferences();
    mark();
    // Sets the value that was just loaded. The store has to compare it with what it read, not
    // treat each set as a change.
    prefs->SetInt("k", 5);
    prefs->Save();
    EXPECT_FALSE(replaced());
    EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("k"), 5);
}

TEST(Preferences, AFailedSaveKeepsTheOldFileAndReportsTheFile) {
    for (const FileFaultStage stage :
         {FileFaultStage::Write, FileFaultStage::Flush, FileFaultStage::Rename}) {
        SCOPED_TRACE(test::StageName(stage));
        DeviceSandbox sandbox;
        Preferences& prefs = sandbox.GetDevice().GetPreferences();
        prefs.SetInt("k", 1);
        prefs.Save();
        const auto file = sandbox.Root() / "prefs.json";
        // Content and folder listing are taken after a good save, as the state every failed save
        // has to leave untouched.
        const std::string saved = ReadFile(file);
        const auto entries = FolderEntries(sandbox.Root());

        prefs.SetInt("k", 2);
        {
            // Limits the fault to this block, so the save after it runs undisturbed.
            FailingWrites faults(stage);
            try {
                prefs.Save();
                ADD_FAILURE() << "the save did not fail";
            } catch (const std::runtime_error& e) {
                const std::string message = e.what();
                EXPECT_NE(message.find("cannot write " + file.string()), std::string::npos) << message;
                EXPECT_NE(message.find(test::StageName(stage)), std::string::npos) << message;
            }
            EXPECT_EQ(ReadFile(file), saved);
            EXPECT_EQ(FolderEntries(sandbox.Root()), entries) << "a temporary file was left behind";
        }

        // Nothing was set since the failure. This succeeds in storing 2 only if the failed save
        // left the change marked as unsaved.
        prefs.Save();
        EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("k"), 2);
    }
}

TEST(Preferences, ABadFileIsRefusedWithItsNameAndTheReasonAndIsLeftAsItIs) {
    struct Case {
        const char* document;
        const char* reason;
    };
    // The numbers sit just outside the 32-bit range or far enough to wrap: 4294967296 is 2 to the
    // power of 32 and would become 0 if cut to 32 bits, and -2147483649 is one below the minimum.
    // Both must be refused, not altered.
    const Case cases[] = {
        {"{\"k\": 1", "not valid JSON"},
        {"\"text\"", "must be a JSON object, not string"},
        {R"({"k": 1.5})", "\"k\" must be an integer or a text, not number"},
        {R"({"k": true})", "\"k\" must be an integer or a text, not boolean"},
        {R"({"k": {"a": 1}})", "\"k\" must be an integer or a text, not object"},
        {R"({"k": 4294967296})", "\"k\" is out of the integer range"},
        {R"({"k": -2147483649})", "\"k\" is out of the integer range"},
    };
    DeviceSandbox sandbox;
    const auto file = sandbox.Root() / "prefs.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document);
        std::ofstream(file, std::ios::trunc) << c.document;
        try {
            // Builds the store directly on the file, without a device, so the error reaches the
            // caller and nothing is moved aside.
            Preferences prefs(file);
            ADD_FAILURE() << "loaded a bad preferences file";
        } catch (const std::runtime_error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find("bad preferences file " + file.string() + ": "), std::string::npos)
                << message;
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
        }
        EXPECT_EQ(ReadFile(file), c.document);
    }
}

TEST(Preferences, ADamagedFileIsKeptAsideAndTheDeviceOpensWithAnEmptyStore) {
    struct Case {
        const char* name;
        const char* document;  // nullptr: a folder stands where the file should be
        const char* reason;
    };
    // Two documents contain a readable "k" next to the damage, and the store must still come up
    // without it: a damaged file is dropped as a whole and not loaded in part. The number 1e400 is
    // well-formed but exceeds the largest double, about 1.8e308, and counts as invalid JSON.
    const Case cases[] = {
        {"garbage", "\x89PNG\r\n\x1a\n not preferences", "not valid JSON"},
        {"empty", "", "not valid JSON"},
        {"cut short", "{\"k\": 1, \"s\": \"te", "not valid JSON"},
        {"not an object", "[1, 2]", "must be a JSON object"},
        {"number beyond double", R"({"k": 1e400})", "not valid JSON"},
        {"wrong type", R"({"k": 1, "s": [true]})", "\"s\" must be an integer or a text"},
        {"a folder", nullptr, "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceSandbox sandbox;
        const auto file = sandbox.Root() / "prefs.json";
        if (c.document) {
            std::ofstream(file, std::ios::binary | std::ios::trunc) << c.document;
        } else {
            std::filesystem::remove(file);
            // The inner folder makes the obstacle non-empty, so the check further down can tell
            // that it was moved with its contents.
            std::filesystem::create_directories(file / "inside");
        }
        const auto before = FolderEntries(sandbox.Root());

        LogCapture log;
        Preferences* prefs = nullptr;
        // Opening the device must not throw, in contrast to building the store directly on such a
        // file.
        ASSERT_NO_THROW(prefs = &sandbox.Reopen().GetPreferences());
        EXPECT_FALSE(prefs->HasKey("k"));

        // The damaged file is now under exactly one new name beside it, content untouched.
        auto after = FolderEntries(sandbox.Root());
        // Nothing is written in its place yet; the usual file comes back with the next save.
        EXPECT_EQ(after.count("prefs.json"), 0u);
        std::vector<std::string> added;
        for (const auto& name : after)
            if (!before.count(name)) added.push_back(name);
        ASSERT_EQ(added.size(), 1u);
        EXPECT_EQ(added[0].rfind("prefs.json.damaged-", 0), 0u) << added[0];
        const auto aside = sandbox.Root() / added[0];
        if (c.document)
            EXPECT_EQ(ReadFile(aside), c.document);
        else
            EXPECT_TRUE(std::filesystem::is_directory(aside / "inside"));

        ASSERT_EQ(log.Count(LogLevel::Error), 1u);
        // The single error must name the original path, the new one and the reason, so that the
        // user can find the file again.
        const std::string& line = log.Entries().back().text;
        EXPECT_NE(line.find(file.string()), std::string::npos) << line;
        EXPECT_NE(line.find(aside.string()), std::string::npos) << line;
        EXPECT_NE(line.find(c.reason), std::string::npos) << line;

        // The store is usable and saves to the usual file again.
        prefs->SetInt("k", 3);
        prefs->Save();
        EXPECT_EQ(sandbox.Reopen().GetPreferences().GetInt("k"), 3);
    }
}

TEST(Preferences, TwoDamagedFilesInARowAreBothKept) {
    DeviceSandbox sandbox;
    const auto file = sandbox.Root() / "prefs.json";
    LogCapture log;
    for (const char* damage : {"first", "second"}) {
        // Neither word is valid JSON. The first file has been moved away by the time the second is
        // written, so each round damages a new file.
        std::ofstream(file, std::ios::trunc) << damage;
        sandbox.Reopen();
    }
    std::set<std::string> kept;
    for (const auto& name : FolderEntries(sandbox.Root()))
        if (name.rfind("prefs.json.damaged-", 0) == 0) kept.insert(ReadFile(sandbox.Root() / name));
    EXPECT_EQ(kept, (std::set<std::string>{"first", "second"}));
    EXPECT_EQ(log.Count(LogLevel::Error), 2u);
}

}  // namespace
}  // namespace engine
