// The job scheduler against a scripted clock: one tick per idle, so every
// run time and every idle is exact.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <functional>
#include <vector>

#include "pc/pc.h"
#include "tests/support/test_support.h"
#include "wait/wait_tc.h"

namespace {

struct call {
    int job;
    W_ACTION action;
    int32_t tick;
};

std::vector<call> calls;
std::array<std::deque<int32_t>, 3> results;       // RUN results, 0 once used up
std::array<std::function<void()>, 3> during_run;  // runs inside a RUN call

template <int N>
int32_t job(W_ACTION a) {
    calls.push_back({N, a, pc::clock()});
    if (a != RUN) return 0;
    if (during_run[N]) during_run[N]();
    if (results[N].empty()) return 0;
    int32_t r = results[N].front();
    results[N].pop_front();
    return r;
}

constexpr JOB_FN jobs[3] = {job<0>, job<1>, job<2>};

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override {
        calls.clear();
        for (auto& r : results) r.clear();
        for (auto& d : during_run) d = nullptr;
    }
    // Ticks at which job n received RUN.
    static std::vector<int32_t> runs_of(int n) {
        std::vector<int32_t> t;
        for (const call& c : calls)
            if (c.job == n && c.action == RUN) t.push_back(c.tick);
        return t;
    }
    // Jobs in the order they received RUN.
    static std::vector<int> run_order() {
        std::vector<int> o;
        for (const call& c : calls)
            if (c.action == RUN) o.push_back(c.job);
        return o;
    }
    kvtest::test_pc tp;
};

using ticks = std::vector<int32_t>;

TEST_F(Scheduler, EmptyQueueWaitsExactlyTheTicks) {
    for (int32_t n : {0, 1, 3}) {
        int32_t start = tp.tick;
        int64_t idles = tp.idles;
        w_wait(n);
        EXPECT_EQ(tp.tick, start + n) << "w_wait(" << n << ")";
        EXPECT_EQ(tp.idles - idles, n) << "w_wait(" << n << ")";
    }
}

TEST_F(Scheduler, RegistrationResetsAndFirstRunsOnePeriodLater) {
    tp.tick = 5;
    JOB_T* j = w_register_job(18, -1, jobs[0]);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].action, RESET);
    EXPECT_EQ(calls[0].tick, 5);
    w_wait(17);
    w_wait(1);  // ends at tick 23, the due time: a priority of -1 does not run there
    EXPECT_TRUE(runs_of(0).empty());
    w_wait(1);
    EXPECT_EQ(runs_of(0), ticks{23});
    EXPECT_EQ(tp.tick, 24);
    w_unregister_job(j);
}

TEST_F(Scheduler, OnlyAPriorityAboveZeroRunsAtTheEndOfTheWait) {
    struct row {
        int priority;
        bool runs_at_end;
    };
    for (row r : {row{-1, false}, row{0, false}, row{1, true}, row{5, true}}) {
        SCOPED_TRACE(r.priority);
        calls.clear();
        tp.tick = 0;
        JOB_T* j = w_register_job(10, r.priority, jobs[0]);
        w_wait(10);
        EXPECT_EQ(tp.tick, 10);
        EXPECT_EQ(runs_of(0), r.runs_at_end ? ticks{10} : ticks{});
        w_wait(1);
        EXPECT_EQ(runs_of(0).size(), 1u);
        EXPECT_EQ(runs_of(0)[0], 10);
        w_unregister_job(j);
    }
}

TEST_F(Scheduler, JobsDueTogetherRunByPriorityThenNewestFirst) {
    struct row {
        int first_priority, second_priority;
        std::vector<int> order;  // job 0 registered first, job 1 second
    };
    for (const row& r :
         {row{0, 0, {1, 0}}, row{1, 0, {0, 1}}, row{-1, 0, {1, 0}}, row{-1, -1, {1, 0}}}) {
        SCOPED_TRACE(testing::Message() << r.first_priority << "," << r.second_priority);
        calls.clear();
        JOB_T* a = w_register_job(5, r.first_priority, jobs[0]);
        JOB_T* b = w_register_job(5, r.second_priority, jobs[1]);
        w_wait(6);
        EXPECT_EQ(run_order(), r.order);
        w_unregister_job(a);
        w_unregister_job(b);
    }
}

TEST_F(Scheduler, ResultSetsTheNextDueTimeAndMinusOneEndsTheJob) {
    // 3 ticks, a period, a negative delay (counts as a period), 7 ticks, end.
    results[0] = {3, 0, -2, 7, -1};
    JOB_T* handle = w_register_job(5, -1, jobs[0]);
    w_bind_handle(handle, &handle);
    w_wait(100);
    EXPECT_EQ(runs_of(0), (ticks{5, 8, 13, 18, 25}));
    EXPECT_EQ(handle, nullptr);
    EXPECT_EQ(tp.tick, 100);
    EXPECT_EQ(tp.idles, 100);
}

TEST_F(Scheduler, NowIsReadAfterTheJobReturns) {
    // Each run takes 3 ticks; the period counts from its end, and a run that
    // takes the clock past the end of the wait still completes it.
    during_run[0] = [this] { tp.tick += 3; };
    JOB_T* j = w_register_job(4, -1, jobs[0]);
    w_wait(20);
    EXPECT_EQ(runs_of(0), (ticks{4, 11, 18}));
    EXPECT_EQ(tp.tick, 21);
    EXPECT_EQ(tp.idles, 12);  // 0..4, 7..11, 14..18: the clock moved by runs otherwise
    w_unregister_job(j);
}

TEST_F(Scheduler, OverdueJobsRunOnceEachInOrderOfDueTime) {
    JOB_T* a = w_register_job(4, -1, jobs[0]);  // due at 4
    JOB_T* b = w_register_job(2, -1, jobs[1]);  // due at 2
    tp.tick = 30;                               // time passes without a wait
    w_wait(0);
    EXPECT_EQ(run_order(), (std::vector<int>{1, 0}));
    EXPECT_EQ(tp.idles, 0);
    w_wait(4);  // ends at 34: job 1 is due at 32, job 0 at 34 (not run at the end)
    EXPECT_EQ(runs_of(1), (ticks{30, 32}));
    EXPECT_EQ(runs_of(0), ticks{30});
    w_wait(1);
    EXPECT_EQ(runs_of(0), (ticks{30, 34}));
    w_unregister_job(a);
    w_unregister_job(b);
}

TEST_F(Scheduler, AJobNeverRunsTwiceInOneTick) {
    int guard = 0;  // ends the job rather than hang if it were run endlessly
    during_run[0] = [&] {
        if (++guard > 50) results[0] = {-1};
    };
    JOB_T* j = w_register_job(0, -1, jobs[0]);
    w_wait(3);
    EXPECT_EQ(runs_of(0), (ticks{0, 1, 2}));
    EXPECT_EQ(tp.tick, 3);
    w_unregister_job(j);
}

TEST_F(Scheduler, UnregisteringKeepsTheOtherRecordsLinkedBothWays) {
    for (int gone = 0; gone < 3; ++gone) {
        SCOPED_TRACE(gone);
        calls.clear();
        tp.tick = 0;
        JOB_T* j[3];
        for (int n = 0; n < 3; ++n) j[n] = w_register_job(5, -1, jobs[n]);
        w_unregister_job(j[gone]);
        // The queue is newest first: 2, 1, 0 without the removed one.
        std::vector<JOB_T*> kept;
        for (int n = 2; n >= 0; --n)
            if (n != gone) kept.push_back(j[n]);
        EXPECT_EQ(kept[0]->prev, nullptr);
        EXPECT_EQ(kept[0]->next, kept[1]);
        EXPECT_EQ(kept[1]->prev, kept[0]);
        EXPECT_EQ(kept[1]->next, nullptr);
        w_wait(6);
        for (int n = 0; n < 3; ++n) EXPECT_EQ(runs_of(n).size(), n == gone ? 0u : 1u) << n;
        for (JOB_T* k : kept) w_unregister_job(k);
    }
}

TEST_F(Scheduler, EndedJobsAreNeverCalledAgain) {
    JOB_T* self = w_register_job(3, -1, jobs[0]);
    JOB_T* other = w_register_job(3, -1, jobs[1]);
    JOB_T* victim = w_register_job(4, -1, jobs[2]);
    w_bind_handle(victim, &victim);
    during_run[0] = [&] { w_unregister_job(self); };  // a job that removes itself
    during_run[1] = [&] {
        if (victim) w_unregister_job(victim);  // one job removing another
    };
    w_wait(20);
    EXPECT_EQ(runs_of(0), ticks{3});
    EXPECT_EQ(runs_of(1), (ticks{3, 6, 9, 12, 15, 18}));
    EXPECT_TRUE(runs_of(2).empty());
    EXPECT_EQ(victim, nullptr);
    w_unregister_job(other);
}

TEST_F(Scheduler, BoundHandleIsClearedOnlyWhileItNamesTheJob) {
    JOB_T* handle = w_register_job(5, 1, jobs[0]);
    w_bind_handle(handle, &handle);
    JOB_T* first = handle;
    handle = w_register_job(5, 1, jobs[1]);  // the owner moved on to another job
    w_unregister_job(first);
    EXPECT_NE(handle, nullptr);
    w_bind_handle(handle, &handle);
    w_unregister_job(handle);
    EXPECT_EQ(handle, nullptr);
}

// ---- waits the host may sleep through -------------------------------------------

TEST_F(Scheduler, TheHostIsAskedToSleepUntilTheNextJobOrTheEnd) {
    tp.jump = true;
    tp.tick = 10;
    JOB_T* j = w_register_job(2, 0, jobs[0]);
    results[0] = {100};
    w_wait(5);
    EXPECT_EQ(tp.horizons, (ticks{12, 15}));
    EXPECT_EQ(tp.tick, 15);
    EXPECT_EQ(runs_of(0), ticks{12});

    tp.horizons.clear();
    w_wait_polling(1, 40);  // polls may be slept through up to 40, the job is due at 112
    EXPECT_EQ(tp.horizons, ticks{40});
    EXPECT_EQ(tp.tick, 40);

    tp.horizons.clear();
    kvtest::type("k");  // a waiting key ends a polling wait where a plain one ends
    w_wait_polling(2, W_NO_LIMIT);
    EXPECT_EQ(tp.horizons, (ticks{42, 42}));
    EXPECT_EQ(tp.tick, 42);
    w_unregister_job(j);
}

// A caller that only polls the keyboard between its waits sees the same keys
// at the same ticks, and its jobs run at the same ticks and in the same
// order, whether the host steps tick by tick or sleeps as long as it may.
TEST_F(Scheduler, SleepingThroughPollsChangesNothingButTheIdles) {
    struct row {
        const char* name;
        int32_t tck;
        bool limited;            // polls until tick 200, else until the last key
        int64_t sleeping_idles;  // the stops of a host that sleeps: job, key and limit ticks
    };
    struct run {
        std::vector<call> calls;
        std::vector<std::pair<int32_t, int>> keys;  // tick seen, code
        int32_t end;
        int64_t idles;
    };
    auto play = [&](const row& r, bool jump) {
        calls.clear();
        for (auto& q : results) q.clear();
        kvtest::test_pc host;
        host.jump = jump;
        host.typed_at = {{9, "a"}, {10, "b"}, {57, "cd"}, {58, "e"}, {131, "f"}};
        results[0] = {7, 3, 11, 0, 5};
        JOB_T* js[3] = {w_register_job(6, 1, jobs[0]), w_register_job(13, 0, jobs[1]),
                        w_register_job(4, -1, jobs[2])};
        run out;
        const int32_t limit = r.limited ? 200 : W_NO_LIMIT;
        for (;;) {
            while (pc::kbhit()) out.keys.push_back({pc::clock(), pc::getch()});
            if (r.limited ? pc::clock() >= limit : out.keys.size() == 6) break;
            w_wait_polling(r.tck, limit);
        }
        for (JOB_T* j : js) w_unregister_job(j);
        out.calls = calls;
        out.end = host.tick;
        out.idles = host.idles;
        return out;
    };
    for (const row& r :
         {row{"every tick, limited", 1, true, 83}, row{"every 2, limited", 2, true, 83},
          row{"every 2, till the keys", 2, false, 57},
          row{"every 3, till the keys", 3, false, 59}}) {
        SCOPED_TRACE(r.name);
        run step = play(r, false), slept = play(r, true);
        ASSERT_EQ(slept.calls.size(), step.calls.size());
        for (size_t i = 0; i < step.calls.size(); ++i) {
            EXPECT_EQ(slept.calls[i].job, step.calls[i].job) << "call " << i;
            EXPECT_EQ(slept.calls[i].action, step.calls[i].action) << "call " << i;
            EXPECT_EQ(slept.calls[i].tick, step.calls[i].tick) << "call " << i;
        }
        EXPECT_EQ(slept.keys, step.keys);
        EXPECT_EQ(slept.end, step.end);
        EXPECT_EQ(step.idles, step.end);
        EXPECT_EQ(slept.idles, r.sleeping_idles);
    }
}

TEST(SchedulerDeath, NullHandleIsAnAssertion) {
    kvtest::test_pc tp;
    EXPECT_EXIT(w_unregister_job(nullptr), testing::ExitedWithCode(134),
                "Assertion failed: j != 0, file wait_tc.cpp, line [0-9]+");
}

}  // namespace
