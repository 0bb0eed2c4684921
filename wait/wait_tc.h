// WAIT_TC: the job scheduler. All timing of the program goes through w_wait,
// which lets ticks of the tick clock pass and runs the registered jobs that
// fall due meanwhile.
//
// Invariants: the queue holds jobs in registration order, newest first, and
// is never sorted; a job runs only inside w_wait, to completion; a handle is
// dead once its job has been unregistered, by its owner or by its own -1.
// Broken caller contracts are assertions ("j != 0").
#pragma once

#include <cstdint>

// What a job function is asked to do.
enum W_ACTION { RUN = 0, RESET = 1, PAUSE = 2, UNPAUSE = 3 };

// A job function: for RUN it returns -1 to end itself, 0 to run again one
// period later, r > 0 to run again r ticks later; any other negative result
// counts as 0. The delay is never less than one tick. For RESET, PAUSE and
// UNPAUSE the result is ignored.
typedef int32_t (*JOB_FN)(W_ACTION);

typedef struct JOB {
    JOB_FN run;        // the job's function; the application sends PAUSE/UNPAUSE through it
    int32_t period;    // ticks after a RUN result of 0, and before the first RUN
    int32_t endwait;   // the tick at or after which the job runs next
    int16_t priority;  // greater runs first among jobs due together; > 0 may run at a wait's end
    struct JOB* prev;  // previous record in the queue, null for the first
    struct JOB* next;  // next record, null for the last
} JOB_T;

// Registers run with period tck and priority; sends it RESET first. The first
// RUN comes tck ticks after registration. run != 0.
JOB_T* w_register_job(int32_t tck, int priority, JOB_FN run);
// Removes the job and frees its record without calling it (a job that is
// running is freed once its call returns); clears a bound handle. j != 0.
void w_unregister_job(JOB_T* j);
// Lets tck ticks pass while running due jobs; w_wait(0) runs the overdue
// jobs and returns.
void w_wait(int32_t tck);
// w_wait(tck) for a caller that does nothing but poll the keyboard between
// its waits until tick until (W_NO_LIMIT: until a key comes): while no key
// is waiting and no job is due, the host may sleep past this wait's end, up
// to until, and the wait then ends where the last of the caller's waits it
// slept through would have ended. Jobs run exactly as they would in those
// waits; where the clock steps tick by tick, this is exactly w_wait(tck).
void w_wait_polling(int32_t tck, int32_t until);
constexpr int32_t W_NO_LIMIT = INT32_MAX;

// Lets the scheduler clear *handle when the job ends, by its own -1 or by
// w_unregister_job, so an owner never unregisters or calls a freed job.
// handle must outlive the job; *handle is cleared only while it still names j.
void w_bind_handle(JOB_T* j, JOB_T** handle);
