// Faults found by the storm with broken hall-of-fame files: names read from
// a score file that something else wrote go into the hall-of-fame report as
// they are, so their control bytes act as the report's own formatting. Byte 1
// starts a colour switch (cells painted on other backgrounds than black);
// newlines add lines until the box no longer fits the screen and the
// program stops with an assertion. Each case plays one Sumble game, quits it
// at once, dismisses the hall of fame and leaves through the menu.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "app/main_tcx.h"
#include "tests/support/test_support.h"

namespace {

std::string score_file(const std::string& name) {
    std::string bytes;
    for (int i = 0; i < 5; ++i) {
        std::string field = name.substr(0, 9);
        field.resize(10, '\0');
        bytes += field + std::string("\x05\x00", 2);
    }
    return bytes;
}

bool shows(const char* text) {
    for (int y = 1; y < 25; ++y)
        if (kvtest::row_text(y).find(text) != std::string::npos) return true;
    return false;
}

bool all_on_black() {
    for (int y = 1; y <= 25; ++y)
        for (int x = 1; x <= 80; ++x)
            if (pc::screen_at(x, y).attr & 0x70) return false;
    return true;
}

// Plays the one quick game; returns the status of the program and whether
// the hall of fame was seen drawn on black only.
int play_once(bool& on_black) {
    kvtest::test_pc machine;
    machine.tick_limit = 20000;
    int menus = 0;
    int32_t last = -10;
    machine.on_idle = [&](int32_t t) {
        if (t - last < 4) return;
        last = t;
        if (shows("Hall Of Fame")) on_black = on_black && all_on_black();
        if (shows("1) Sumble"))
            kvtest::type(menus++ == 0 ? "1" : "q");
        else if (shows("Quit game?"))
            kvtest::type("y");
        else if (stackle.grid_map && !shows("Press any key"))
            kvtest::type("q");
        else
            kvtest::type(" ");
    };
    return kvirbel_main();
}

struct foreign_name {
    const char* what;
    std::string name;
};

void PrintTo(const foreign_name& n, std::ostream* os) { *os << n.what; }

class ForeignScoreFileFault : public ::testing::TestWithParam<foreign_name> {};

TEST_P(ForeignScoreFileFault, NamesAreShownAsTextOnBlack) {
    kvtest::scratch_dir dir;
    kvtest::write_file(dir.file("sumble.dat"), score_file(GetParam().name));
    ASSERT_EQ(chdir(dir.path().c_str()), 0);
    EXPECT_EXIT(
        {
            bool on_black = true;
            int status = play_once(on_black);
            std::_Exit(status == 0 && on_black ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "")
        << GetParam().what;
    ASSERT_EQ(chdir("/"), 0);
}

INSTANTIATE_TEST_SUITE_P(ControlBytes, ForeignScoreFileFault,
                         ::testing::Values(foreign_name{"plain", "ann"},
                                           foreign_name{"colour_switch", std::string("ab\x01\x4f"
                                                                                     "cd")},
                                           foreign_name{"newlines", std::string(9, '\n')}),
                         [](const auto& param_info) { return std::string(param_info.param.what); });

}  // namespace
