// pc terminal front-end, for its own tests only (no program calls this):
// the start-up with one of its steps made to fail.
#pragma once

namespace pc::term::testing {

// Takes the terminal on standard input and output as the program's start
// does, but with step number fail_at (0 the first) failing as if it could
// not be done. Returns false when the start failed, undone by the teardown;
// true when every step ran (fail_at past the last), the terminal then given
// back by the same teardown.
bool start_failing_at(int fail_at);

}  // namespace pc::term::testing
