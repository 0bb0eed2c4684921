// WAIT_TC: the job scheduler. Keeps the queue of registered jobs and runs the
// due ones while the program waits in w_wait.
//
// Invariants: job_q lists the jobs newest first, linked both ways; a job runs
// only inside a wait, one at a time; the clock advances only inside
// pc::idle_until, which a wait calls only when nothing may run and the wait
// has not ended, with a horizon no later than the next job's due time, so
// every decision depends on tick values alone. A record is freed exactly once,
// never while its job is running, and a bound owner handle is cleared first.
#include "wait/wait_tc.h"

#include <cstdlib>

#include "pc/pc.h"

namespace {

// The scheduler's record: the public job first, so a JOB_T* is a record*.
struct record {
    JOB_T job;
    JOB_T** owner;  // the owner's handle, cleared when the job goes; may be null
};

JOB_T* job_q = nullptr;
JOB_T* running = nullptr;   // the job inside its RUN call, if any
bool running_gone = false;  // the running job was unregistered during its call

record* record_of(JOB_T* j) { return reinterpret_cast<record*>(j); }

// t + d with the wrap of a 32-bit tick count, never signed overflow.
int32_t add_ticks(int32_t t, int32_t d) {
    return static_cast<int32_t>(static_cast<uint32_t>(t) + static_cast<uint32_t>(d));
}

void unlink_job(JOB_T* j) {
    if (j->prev) {
        j->prev->next = j->next;
        if (j->next) j->next->prev = j->prev;
    } else {
        job_q = j->next;
        if (job_q) job_q->prev = nullptr;
    }
    j->prev = j->next = nullptr;
}

// Clears the owner's handle if it still names j.
void clear_owner(JOB_T* j) {
    JOB_T** owner = record_of(j)->owner;
    if (owner && *owner == j) *owner = nullptr;
    record_of(j)->owner = nullptr;
}

// The job to look at next: smallest endwait, then greater priority, then the
// one met first (the newest).
JOB_T* candidate() {
    JOB_T* best = job_q;
    for (JOB_T* j = job_q; j; j = j->next) {
        if (j->endwait < best->endwait ||
            (j->endwait == best->endwait && j->priority > best->priority))
            best = j;
    }
    return best;
}

// True when j is due now and its due time lies before the end e of the wait
// (or at e, for a priority above 0).
bool may_run(const JOB_T* j, int32_t e) {
    if (pc::clock() < j->endwait) return false;
    return j->endwait < e || (j->endwait == e && j->priority > 0);
}

// Delay before the next RUN after result r: r > 0 as it is, otherwise the
// period; never less than one tick, so a job never runs twice in one tick.
int32_t next_delay(const JOB_T* j, int32_t r) {
    int32_t d = r > 0 ? r : j->period;
    return d > 0 ? d : 1;
}

// Runs j once and acts on its result; "now" is read after it returns.
void run_job(JOB_T* j) {
    running = j;
    running_gone = false;
    int32_t r = j->run(RUN);
    running = nullptr;
    if (running_gone) {
        std::free(record_of(j));
        return;
    }
    if (r == -1) {
        w_unregister_job(j);
        return;
    }
    j->endwait = add_ticks(pc::clock(), next_delay(j, r));
}

// The tick the host may sleep until while nothing may run before the end e
// of a wait: e, or *until when the caller only polls the keyboard till then
// and no key is waiting; never past the next job's due time.
int32_t horizon(const JOB_T* next, int32_t e, const int32_t* until) {
    int32_t h = until && *until > e && !pc::kbhit() ? *until : e;
    return next && next->endwait < h ? next->endwait : h;
}

// The end of the wait that holds the clock, for a polling caller whose
// waits of tck ticks, the first ending at e, the host slept through: the
// polls between them would have found no key, so only the last one counts.
int32_t merged_end(int32_t e, int32_t tck) {
    int32_t late = pc::clock() - e;
    if (late <= 0 || tck <= 0) return e;
    return add_ticks(e, (late + tck - 1) / tck * tck);
}

// Lets tck ticks pass, running the jobs that may run before the end and
// idling in between; until, when given, lets the host sleep further as
// w_wait_polling describes.
void wait_until(int32_t tck, const int32_t* until) {
    int32_t e = add_ticks(pc::clock(), tck);
    for (;;) {
        JOB_T* j = candidate();
        if (j && may_run(j, e)) {
            run_job(j);
            continue;
        }
        if (pc::clock() >= e) return;
        pc::idle_until(horizon(j, e, until));
        if (until) e = merged_end(e, tck);
    }
}

}  // namespace

JOB_T* w_register_job(int32_t tck, int priority, JOB_FN run) {
    record* r = static_cast<record*>(std::malloc(sizeof(record)));
    JOB_T* j = r ? &r->job : nullptr;
    PC_ASSERT(j != 0);
    PC_ASSERT(run != 0);
    r->owner = nullptr;
    j->run = run;
    run(RESET);
    j->priority = static_cast<int16_t>(priority);
    j->period = tck;
    j->endwait = add_ticks(pc::clock(), tck);
    j->prev = nullptr;
    j->next = job_q;
    if (job_q) job_q->prev = j;
    job_q = j;
    return j;
}

void w_unregister_job(JOB_T* j) {
    PC_ASSERT(j != 0);
    unlink_job(j);
    clear_owner(j);
    if (j == running) {
        running_gone = true;  // freed once its call has returned
        return;
    }
    std::free(record_of(j));
}

void w_bind_handle(JOB_T* j, JOB_T** handle) {
    PC_ASSERT(j != 0);
    record_of(j)->owner = handle;
}

void w_wait(int32_t tck) { wait_until(tck, nullptr); }

void w_wait_polling(int32_t tck, int32_t until) { wait_until(tck, &until); }
