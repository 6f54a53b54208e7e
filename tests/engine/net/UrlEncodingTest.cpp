/*
 * Checks the two pure URL helpers with tables of literal inputs: one escapes what may not appear
 * in a URL, the other turns a local file URL into a path. Neither needs a server or a poll.
 */
#include "engine/net/UrlEncoding.h"

#include <gtest/gtest.h>

namespace {

using engine::FileUrlToPath;
using engine::PercentEncodeUrl;

TEST(PercentEncodeUrl, EncodesOnlyWhatAUrlMayNotContain) {
    const struct {
        const char* input;
        const char* expected;
    } cases[] = {
        {"http://h:80/a b/c d.txt", "http://h:80/a%20b/c%20d.txt"},
        {"http://h/already%20encoded%2Fslash", "http://h/already%20encoded%2Fslash"},
        {"http://h/p?t=2024-01-02 03:04:05+0800&x=[1]#frag",
         "http://h/p?t=2024-01-02%2003:04:05+0800&x=[1]#frag"},
        {"http://h/100%/bad%zz/end%4", "http://h/100%25/bad%25zz/end%254"},
        {"http://h/\"q\"<>\\^`{|}", "http://h/%22q%22%3C%3E%5C%5E%60%7B%7C%7D"},
        {"http://h/\xE4\xB8\xAD\t\n", "http://h/%E4%B8%AD%09%0A"},
        {"http://u:p@h/!$&'()*,;=~._-", "http://u:p@h/!$&'()*,;=~._-"},
    };
    // A percent sign is kept only when two hex digits follow it, so "100%/" becomes "100%25/"
    // while "%20" stays. That rule makes the second pass a no-op: it sees "%25" as already
    // escaped.
    for (const auto& c : cases) {
        EXPECT_EQ(PercentEncodeUrl(c.input), c.expected) << c.input;
        // Encoding twice must not double-escape.
        EXPECT_EQ(PercentEncodeUrl(PercentEncodeUrl(c.input)), c.expected) << c.input;
    }
}

TEST(FileUrlToPath, AcceptsLocalFileUrlsAndRejectsOthers) {
    EXPECT_EQ(FileUrlToPath("file:///data/a%20b/c.bin"), "/data/a b/c.bin");
    EXPECT_EQ(FileUrlToPath("file://localhost/data/x"), "/data/x");
    // The scheme matches in any letter case, and the query and fragment are cut off before the
    // path is returned.
    EXPECT_EQ(FileUrlToPath("FILE:///data/x?t=1#f"), "/data/x");
    EXPECT_EQ(FileUrlToPath("file:/data/x"), "/data/x");
    // A host other than localhost, an empty path, a relative path and another scheme each give
    // nullopt.
    EXPECT_EQ(FileUrlToPath("file://server/share/x"), std::nullopt);
    EXPECT_EQ(FileUrlToPath("file://"), std::nullopt);
    EXPECT_EQ(FileUrlToPath("file:relative"), std::nullopt);
    EXPECT_EQ(FileUrlToPath("http://h/x"), std::nullopt);
}

}  // namespace
