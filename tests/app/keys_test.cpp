// The key table and the menu against the three places that tell a player
// the keys: the README, the usage text of --help and the manual. Each must
// list exactly the keys the status panel acts on, in the table's order, and
// the keys the main menu and the Crazle questions take, in the menu's order,
// so a key added, dropped or moved in one place fails here.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/keys.h"
#include "app/main_tcx.h"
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

// ---- the menu's keys -------------------------------------------------------------

// The keys of the main menu and of the Crazle questions, in the order the
// documentation tells them: each game's key, the questions after the key of
// the game that asks them, then the sound switch and quit.
names menu_keys() {
    names out;
    for (const VARIANT_T& v : variants) {
        out.push_back(std::string(1, v.menu_key));
        if (!v.asks_shape) continue;
        for (char d = '1'; d <= '9'; ++d) out.push_back(std::string(1, d));
        out.insert(out.end(), {"s", "d", "escape"});
    }
    out.insert(out.end(), {"s", "q"});
    return out;
}

// A word of the documentation and whether it is set apart as a key (bold).
struct word {
    std::string text;
    bool marked;
};

bool is_digit_key(const std::string& k) { return k.size() == 1 && k[0] >= '1' && k[0] <= '9'; }

// Appends the digits after from up to and including to.
void add_digits(names& out, char from, char to) {
    for (char d = static_cast<char>(from + 1); d <= to; ++d) out.push_back(std::string(1, d));
}

// The keys the words name, in order; with marked_only, only the marked words
// count. A range of digits, "1 to 9" or "1-9", stands for every digit in it.
names keys_of(const std::vector<word>& words, bool marked_only) {
    names out;
    for (size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i].text;
        if (w.size() == 3 && w[1] == '-' && is_digit_key(w.substr(0, 1)) &&
            is_digit_key(w.substr(2))) {
            out.push_back(w.substr(0, 1));
            add_digits(out, w[0], w[2]);
        } else if (w == "to" && i > 0 && i + 1 < words.size() && !out.empty() &&
                   out.back() == key_named(words[i - 1].text) && is_digit_key(out.back()) &&
                   is_digit_key(key_named(words[i + 1].text))) {
            add_digits(out, out.back()[0], static_cast<char>(words[i + 1].text[0] - 1));
        } else if (!marked_only || words[i].marked) {
            std::string k = key_named(w);
            if (!k.empty()) out.push_back(k);
        }
    }
    return out;
}

// The words of text, split at blanks and at a list's punctuation; "**"
// toggles the marking, as Markdown's bold.
std::vector<word> words_of(const std::string& text) {
    std::vector<word> out;
    std::string w;
    bool bold = false;
    auto flush = [&] {
        if (!w.empty()) out.push_back(word{w, bold});
        w.clear();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text.compare(i, 2, "**") == 0) {
            flush();
            bold = !bold;
            ++i;
        } else if (std::string(" \t\n,;.|()").find(text[i]) != std::string::npos) {
            flush();
        } else {
            w += text[i];
        }
    }
    flush();
    return out;
}

// The README's menu keys: the bold keys of the paragraph that starts with
// "The main menu:".
names readme_menu_keys(const std::string& readme) {
    size_t at = readme.find("The main menu:");
    if (at == std::string::npos) return {};
    size_t end = readme.find("\n\n", at);
    return keys_of(words_of(readme.substr(at, end == std::string::npos ? end : end - at)), true);
}

// The usage text's menu keys: from "Menu:" to "Game:".
names usage_menu_keys(const std::string& usage) {
    size_t at = usage.find("Menu:");
    if (at == std::string::npos) return {};
    size_t end = usage.find("Game:", at);
    return keys_of(words_of(usage.substr(at + 5, end == std::string::npos ? end : end - at - 5)),
                   false);
}

// The words of one line of the manual's source: a request's arguments,
// marked where the request sets them bold (.B all, .BR from the first, .RB
// from the second, every other one); a plain line's words unmarked.
std::vector<word> manual_words(const std::string& line) {
    std::string name;
    std::vector<std::string> args;
    if (line.rfind(".", 0) == 0) {
        std::istringstream in(line);
        in >> name;
        for (std::string a; in >> a;) args.push_back(a);
    } else {
        args.push_back(line);
    }
    std::vector<word> out;
    for (size_t i = 0; i < args.size(); ++i) {
        bool marked =
            name == ".B" || (name == ".BR" && i % 2 == 0) || (name == ".RB" && i % 2 == 1);
        for (const word& w : words_of(args[i])) out.push_back(word{w.text, marked});
    }
    return out;
}

// The manual's menu keys: the bold keys of its MENU section, up to its first
// paragraph break.
names manual_menu_keys(const std::string& man) {
    size_t at = man.find(".SH MENU\n");
    if (at == std::string::npos) return {};
    std::vector<word> words;
    for (const std::string& line : kvtest::lines_of(man.substr(at + 9))) {
        if (line.rfind(".PP", 0) == 0 || line.rfind(".SH", 0) == 0) break;
        if (line.rfind(".TP", 0) == 0) continue;
        std::vector<word> w = manual_words(line);
        words.insert(words.end(), w.begin(), w.end());
    }
    return keys_of(words, true);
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

TEST(KeyTable, TheDocumentationListsTheMenuKeys) {
    std::string want = join(menu_keys());
    ASSERT_EQ(want, "1 2 3 1 2 3 4 5 6 7 8 9 s d escape s q");
    EXPECT_EQ(join(readme_menu_keys(kvtest::read_file(KV_SOURCE_DIR "/README.md"))), want)
        << "README.md's paragraph on the main menu";
    EXPECT_EQ(join(usage_menu_keys(usage_text())), want) << "kvirbel --help, its Menu: lines";
    EXPECT_EQ(join(manual_menu_keys(kvtest::read_file(KV_SOURCE_DIR "/man/kvirbel.6.in"))), want)
        << "man/kvirbel.6.in, its MENU section";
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
        // the menu's readers: only bold keys count where the text marks
        // them, and a range stands for each digit in it
        {readme_menu_keys("The main menu: **1** Sumble (then **2** to **4**, **S**tandard; "
                          "Esc back), **Q** quit.\n\nafter **D**"),
         "1 2 3 4 s q"},
        {usage_menu_keys("Menu:  1 or 2 (then 3-5, Esc back); Q quits.\nGame:  h help"),
         "1 2 3 4 5 escape q"},
        {manual_menu_keys(".SH MENU\n.TP\n.B 1\nSumble, from\n.B 2\nto\n.BR 4 )\n"
                          ".RB ( S\nstandard, or d;\n.B Esc\nback.\n.PP\n.B Q\n"),
         "1 2 3 4 s escape"},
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
