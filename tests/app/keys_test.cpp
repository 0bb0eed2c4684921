// The key table against the three places that tell a player the game's keys:
// the README's table, the usage text of --help and the manual's KEYS
// section. Each must list exactly the keys the status panel acts on, in the
// table's order, so a key added, dropped or moved in one place fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/keys.h"
#include "tests/support/test_support.h"

namespace {

using names = std::vector<std::string>;

// The keys a game acts on, by their table names, in table order.
names game_keys() {
    names out;
    for (int i = 0; i < key_count; ++i)
        if (key_table[i].game != KEY_NONE) out.push_back(key_table[i].name);
    return out;
}

// The table's name for a word of the documentation ("Left", "←", "q"), or
// "" when the word names no key.
std::string key_named(std::string word) {
    if (word == "\u2190") return "left";
    if (word == "\u2192") return "right";
    if (word == "\u2191") return "up";
    if (word == "\u2193") return "down";
    for (char& c : word)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (word == "esc") word = "escape";
    for (int i = 0; i < key_count; ++i)
        if (word == key_table[i].name) return word;
    return "";
}

// The keys named by the words of text, in order; words are split at blanks
// and at the punctuation of a list.
names keys_in(const std::string& text) {
    names out;
    std::string word;
    auto flush = [&] {
        std::string k = key_named(word);
        if (!k.empty()) out.push_back(k);
        word.clear();
    };
    for (char c : text) {
        if (std::string(" \t\n,;.|()").find(c) != std::string::npos)
            flush();
        else
            word += c;
    }
    flush();
    return out;
}

// The README's keys of a game: the first column of the table after "In a
// game:", its header and rule left out.
names readme_keys(const std::string& readme) {
    size_t at = readme.find("In a game:");
    if (at == std::string::npos) return {};
    names out;
    bool in_table = false;
    for (const std::string& line : kvtest::lines_of(readme.substr(at))) {
        bool row = line.rfind("|", 0) == 0;
        if (in_table && !row) break;
        in_table = in_table || row;
        if (!row || line.find("---") != std::string::npos || line.find("| Key ") == 0) continue;
        names k = keys_in(line.substr(1, line.find('|', 1) - 1));
        out.insert(out.end(), k.begin(), k.end());
    }
    return out;
}

// The usage text's keys of a game: from "Game:" to the next empty line.
names usage_keys(const std::string& usage) {
    size_t at = usage.find("Game:");
    if (at == std::string::npos) return {};
    size_t end = usage.find("\n\n", at);
    return keys_in(usage.substr(at + 5, end == std::string::npos ? end : end - at - 5));
}

// The manual's keys: the .B line after each .TP of the KEYS section, up to
// its first paragraph break.
names manual_keys(const std::string& man) {
    size_t at = man.find(".SH KEYS\n");
    if (at == std::string::npos) return {};
    names out;
    bool after_tp = false;
    for (const std::string& line : kvtest::lines_of(man.substr(at + 9))) {
        if (line.rfind(".PP", 0) == 0 || line.rfind(".SH", 0) == 0) break;
        if (after_tp && line.rfind(".B ", 0) == 0) {
            names k = keys_in(line.substr(3));
            out.insert(out.end(), k.begin(), k.end());
        }
        after_tp = line == ".TP";
    }
    return out;
}

std::string usage_text() {
    std::string out;
    FILE* p = popen(KV_GAME " --help", "r");
    if (!p) return out;
    char buf[4096];
    for (size_t n; (n = fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
    pclose(p);
    return out;
}

std::string join(const names& n) {
    std::string s;
    for (const std::string& k : n) s += (s.empty() ? "" : " ") + k;
    return s;
}

}  // namespace

TEST(KeyTable, TheDocumentationListsTheGameKeysOfTheTable) {
    std::string want = join(game_keys());
    ASSERT_EQ(want, "left right up down h p q");
    EXPECT_EQ(join(readme_keys(kvtest::read_file(KV_SOURCE_DIR "/README.md"))), want)
        << "README.md's table of a game's keys";
    EXPECT_EQ(join(usage_keys(usage_text())), want) << "kvirbel --help, its Game: lines";
    EXPECT_EQ(join(manual_keys(kvtest::read_file(KV_SOURCE_DIR "/man/kvirbel.6.in"))), want)
        << "man/kvirbel.6.in, its KEYS section";
}

// The readers see a key that one place adds or leaves out.
TEST(KeyTable, TheReadersSeeAKeyTooManyOrTooFew) {
    struct reading {
        names got;
        const char* want;
    };
    const reading cases[] = {
        {readme_keys("In a game:\n\n| Key | Action |\n|---|---|\n| \u2190 \u2192 | move |\n"
                     "| \u2193 Space | drop |\n\nafter\n| q | not in the table |\n"),
         "left right down space"},
        {usage_keys("Game:  left and right arrows move, down drops;\n       h help.\n\nq"),
         "left right down h"},
        {manual_keys(".SH KEYS\n.TP\n.B Left, Right\nMove the brick.\n.TP\n.B Esc\n"
                     "Back.\n.PP\n.TP\n.B q\n"),
         "left right escape"},
        {keys_in("Quit the game (confirm with y)"), "y"},
    };
    for (const reading& r : cases) EXPECT_EQ(join(r.got), r.want);
}

// Every key the game reads has one row, found by its codes; letters in
// either case.
TEST(KeyTable, EachKeyHasOneRowFoundByItsCodes) {
    for (int i = 0; i < key_count; ++i) {
        const KEY_T& k = key_table[i];
        EXPECT_EQ(find_key(k.code, k.scan), &k) << k.name;
        for (int j = 0; j < i; ++j) EXPECT_STRNE(key_table[j].name, k.name);
    }
    ASSERT_NE(find_key('H', 0), nullptr);
    EXPECT_EQ(find_key('H', 0)->game, KEY_HELP);
    EXPECT_EQ(find_key(0, 0x4B)->game, KEY_MOVE_LEFT);
    EXPECT_EQ(find_key(0, 0x47), nullptr);  // Home: no key of the game
    EXPECT_EQ(find_key('x', 0), nullptr);
}
