/*
 * Checks how log calls turn their values into one line of text, at which level that line is
 * written, and which calls a global switch silences. Tests that write open a LogCapture first and
 * then read its entries, often through a helper that demands exactly one. The switch is static
 * state shared by the tests, so the fixture turns it on again after each of them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "shell/app/CLog.h"

namespace Orn {
namespace {

using engine::LogCapture;
using engine::LogEntry;
using engine::LogLevel;

// Every test starts with the switch on and leaves it so.
class CLogTest : public ::testing::Test {
protected:
    void TearDown() override { CLog::SetIsShowLog(true); }

    // The one entry written, as (level, text).
    static std::pair<LogLevel, std::string> Only(const LogCapture& log) {
        EXPECT_EQ(log.Entries().size(), 1u);
        // The expectation above records a failure but does not stop the test, so an empty log has
        // to be caught before the first entry is read.
        if (log.Entries().empty()) return {LogLevel::Exception, "<nothing written>"};
        return {log.Entries()[0].level, log.Entries()[0].text};
    }
};

// One present and one absent value, so the list calls must give the same "v, null" as the calls
// that take "v" and nullptr directly.
const std::vector<LogValue> kListed{"v", std::nullopt};

struct Named {
    std::string ToString() const { return "Named!"; }
};

// Makes a conversion visible: whoever asks for the text gets an exception, which shows whether a
// line was formatted at all.
struct Throwing {
    std::string ToString() const { throw std::runtime_error("no text"); }
};

TEST_F(CLogTest, ValuesAreJoinedByCommaAndBlankWithAbsentValuesAsNull) {
    LogCapture log;
    CLog::Log(1, nullptr, "a");
    EXPECT_EQ(Only(log), std::make_pair(LogLevel::Info, std::string("1, null, a")));

    const char* noText = nullptr;
    std::shared_ptr<int> noObject;
    std::optional<int> noNumber;
    int seven = 7;
    // Three kinds of absent value become "null", while a pointer to a number and a filled optional
    // are followed to what they hold.
    EXPECT_EQ(CLog::Join(noText, noObject, noNumber, &seven, std::optional<std::string>("x")),
              "null, null, null, 7, x");
    // The float must print as 0.1; widened to double first, it would show digits like
    // 0.10000000149.
    EXPECT_EQ(CLog::Join(true, false, 'c', 2.5, 0.1f, -3, std::string("s"), Named{}),
              "True, False, c, 2.5, 0.1, -3, s, Named!");
    EXPECT_EQ(CLog::Join(std::runtime_error("boom")), "boom");
}

TEST_F(CLogTest, NoValuesWriteAnEmptyLine) {
    LogCapture log;
    CLog::Log();
    EXPECT_EQ(Only(log), std::make_pair(LogLevel::Info, std::string()));
}

TEST_F(CLogTest, ObjectsToStringPutsTheTitleFirstAndJoinsTextValues) {
    const std::vector<LogValue> values{"1", std::nullopt, "a"};
    EXPECT_EQ(CLog::ObjectsToString(values), "1, null, a");
    // The title goes directly in front of the joined text, without a separator of its own.
    EXPECT_EQ(CLog::ObjectsToString(values, "T:"), "T:1, null, a");
    EXPECT_EQ(CLog::ObjectsToString({}, "T:"), "T:");
    EXPECT_EQ(CLog::ObjectsToString({}), "");
}

TEST_F(CLogTest, EachOperationWritesAtItsLevelAndTheSwitchSilencesOnlyLogAndWarning) {
    struct Case {
        const char* name;
        // The lambdas below capture nothing, so they convert to plain function pointers.
        void (*write)();
        LogLevel level;
        const char* text;
        bool obeysSwitch;
    };
    // The level does not decide what is silenced: ErrorStackTrace writes at Error and obeys the
    // switch, while Sys writes at Info and ignores it.
    const Case cases[] = {
        {"Log", [] { CLog::Log("v", nullptr); }, LogLevel::Info, "v, null", true},
        {"Warning", [] { CLog::Warning("v", nullptr); }, LogLevel::Warning, "v, null", true},
        {"Error", [] { CLog::Error("v", nullptr); }, LogLevel::Error, "v, null", false},
        {"Sys", [] { CLog::Sys("x"); }, LogLevel::Info, "<color=#FF8000>[SYS:]x</color>", false},
        {"LogList", [] { CLog::LogList(kListed); }, LogLevel::Info, "v, null", true},
        {"WarningList", [] { CLog::WarningList(kListed); }, LogLevel::Warning, "v, null", true},
        {"ErrorList", [] { CLog::ErrorList(kListed); }, LogLevel::Error, "v, null", false},
        {"SysList", [] { CLog::SysList(kListed); }, LogLevel::Info, "<color=#FF8000>[SYS:]v, null</color>",
         false},
        {"LogStackTrace", [] { CLog::LogStackTrace("a, b"); }, LogLevel::Info, "a, b", true},
        {"ErrorStackTrace", [] { CLog::ErrorStackTrace("a, b"); }, LogLevel::Error, "a, b", true},
    };
    for (const bool on : {true, false}) {
        CLog::SetIsShowLog(on);
        EXPECT_EQ(CLog::IsDebug(), on);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (on ? " with the switch on" : " with the switch off"));
            // A new capture for each case, so the count of one covers this call alone.
            LogCapture log;
            c.write();
            if (!on && c.obeysSwitch) {
                EXPECT_TRUE(log.Entries().empty());
            } else {
                EXPECT_EQ(Only(log), std::make_pair(c.level, std::string(c.text)));
            }
        }
    }
}

TEST_F(CLogTest, SilencedLinesAreNotEvenTurnedIntoText) {
    CLog::SetIsShowLog(false);
    LogCapture log;
    EXPECT_NO_THROW(CLog::Log(Throwing{}));
    EXPECT_NO_THROW(CLog::Warning(Throwing{}));
    EXPECT_TRUE(log.Entries().empty());
    // A failing conversion passes to the caller where the line is written.
    EXPECT_THROW(CLog::Error(Throwing{}), std::runtime_error);
    CLog::SetIsShowLog(true);
    EXPECT_THROW(CLog::Log(1, Throwing{}), std::runtime_error);
    // Still empty after two calls that threw: the text is completed before anything is written, so
    // the 1 ahead of the failing value leaves no partial line.
    EXPECT_TRUE(log.Entries().empty());
}

TEST_F(CLogTest, HotFixStackTraceLinesCarryTheCallStackWhateverTheSwitch) {
    CLog::SetIsShowLog(false);
    LogCapture log;
    CLog::LogWithCallStack("msg", "at OrnHot.Main.Start:12");
    CLog::ErrorWithCallStack("bad", "at OrnHot.Main.Update:3");
    ASSERT_EQ(log.Entries().size(), 2u);
    EXPECT_EQ(log.Entries()[0].level, LogLevel::Info);
    EXPECT_EQ(log.Entries()[0].text, "msg\nat OrnHot.Main.Start:12");
    EXPECT_EQ(log.Entries()[1].level, LogLevel::Error);
    EXPECT_EQ(log.Entries()[1].text, "bad\nat OrnHot.Main.Update:3");
}

}  // namespace
}  // namespace Orn
