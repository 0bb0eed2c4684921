// The escaper of the messages: every byte a terminal could take for a
// control shown as \xHH, the quote escaped inside quotes, and a word cut
// before the first escape that would pass the limit.
#include "pc/escape.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

TEST(Escape, ControlsQuotesAndCuts) {
    EXPECT_EQ(pc::escaped("a\x1b]0;x\x07\\b\xc3"), "a\\x1b]0;x\\x07\\x5cb\\xc3");
    EXPECT_EQ(pc::quoted("it's\n"), "'it\\x27s\\x0a'");
    EXPECT_EQ(pc::escaped("it's"), "it's") << "a quote is plain outside quotes";
    const struct {
        std::string text;
        size_t limit;
        const char* gives;
    } cuts[] = {
        {"abc", 3, "'abc'"},        {"abcd", 3, "'abc...'"},
        {"ab\x01", 5, "'ab...'"},  // the escape would pass 5: cut before it
        {"ab\x01", 6, "'ab\\x01'"}, {"", 0, "''"},
        {"x", 0, "'...'"},          {std::string(5000, 'k'), SIZE_MAX, nullptr},
    };
    for (const auto& c : cuts) {
        std::string want = c.gives ? c.gives : "'" + c.text + "'";
        EXPECT_EQ(pc::quoted(c.text, c.limit), want) << c.text.substr(0, 10) << " " << c.limit;
    }
}

}  // namespace
