// Release: a recording's tables as the simulator replays them. The entries
// waiting beside a table that the game's end read put in decide, as they
// did in the recorded run, whether a name is asked; they are parked beside
// the table in the scratch folder, and the real save there takes them in.
#include <dirent.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

// A Crazle game of one point, then its game over; the table is read at 336.
const std::string one_point_game =
    "; kvirbel recording 1 by kvirbel 1.0\n; time 0\n"
    "3 3 1 s\n6 space\n"
    "20 left left left left left left left left left down\n"
    "50 left left left left left left left left left right down\n"
    "80 left left left left left left left left left right right down\n"
    "110 left left left left left left left left left right right right down\n"
    "140 left left left left left left left left left right right right right down\n"
    "170 left left left left left left left left left right right right right right down\n"
    "200 left left left left left left left left left right right right right right right down\n"
    "230 left left left left left left left left left right right right right right right right "
    "down\n"
    "260 left left left left left left left left left right right right right right right right "
    "right down\n"
    "290 right right right right right right right right right down\n"
    "330 q\n335 y\n";

// "Wanda" with 9 points, as a record of a table.
const std::string wanda = "57616e646100000000000900";

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = opendir(dir.c_str());
    while (const dirent* e = d ? readdir(d) : nullptr)
        if (e->d_name[0] != '.') out.push_back(e->d_name);
    if (d) closedir(d);
    return out;
}

TEST(ReplayedTables, TheEntriesWaitingDecideTheNameAndTheSaveTakesThemIn) {
    std::string saved = "; saved 336 crazle1s.dat 0 ";
    for (int i = 0; i < 5; ++i) saved += wanda;
    struct {
        int waiting;  // entries waiting recorded beside the read
        bool asked;   // whether the name is asked at tick 345
    } cases[] = {
        {5, false},
        {4, true},  // the fifth place is still empty: 1 point beats it
        {0, true},
    };
    for (const auto& c : cases) {
        std::string rec = one_point_game + "; table 336 crazle1s.dat none\n";
        for (int i = 0; i < c.waiting; ++i) rec += "; waiting 336 crazle1s.dat " + wanda + "\n";
        if (!c.asked) rec += saved + "\n";
        rec += "; clear 350\n";  // no keys to drop: the recording reaches past the report
        kvtest::scratch_dir d;
        std::string dir = d.file("scores");
        kvtest::write_file(d.file("run.rec"), rec);
        auto r =
            kvtest::run_sim({"--replay", d.file("run.rec"), "--dir", dir, "--screen-at", "345"});
        EXPECT_EQ(r.status, 0) << c.waiting << r.err << r.out;
        bool asked = r.out.find("Please enter your name:") != std::string::npos;
        EXPECT_EQ(asked, c.asked) << c.waiting << r.out;
        if (c.asked) continue;
        EXPECT_NE(r.out.find("5. Wanda      . . . . . . . . .    9"), std::string::npos) << r.out;
        EXPECT_EQ(names_in(dir), std::vector<std::string>{"crazle1s.dat"})
            << "the entries waiting were taken in";
        std::string table = kvtest::read_file(dir + "/crazle1s.dat");
        ASSERT_EQ(table.size(), 60u);
        for (int i = 0; i < 5; ++i) EXPECT_EQ(table.substr(12 * i, 5), "Wanda") << i;
    }
}

}  // namespace
