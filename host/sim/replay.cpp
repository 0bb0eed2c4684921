// sim replay: the simulated PC driven by a recording. The clock moves one
// tick per idle, as in the simulator, but an idle the recording has late
// jumps to the tick it ended at; keys are queued at their ticks.
#include "host/sim/replay.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "host/core/key_script.h"
#include "host/core/replay.h"
#include "pc/escape.h"
#include "pc/machine.h"

namespace pc::sim {
namespace {

// Reads the recording in file: true, or false with error set.
bool load_recording(const std::string& file, recording& r, std::string& error) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    bool ok = in && read_recording(in, r, error);
    if (!in) error = std::strerror(errno);
    if (in) std::fclose(in);
    if (!ok) error = quoted(file, SIZE_MAX) + ": " + error;
    return ok;
}

// A folder of its own for the tables: "" when none can be made.
std::string make_scratch() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/kvirbel-replay.XXXXXX";
    return mkdtemp(templ.data()) ? templ : "";
}

// Removes the scratch folder and what the run left in it.
void remove_scratch(const std::string& dir) {
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                unlink((dir + "/" + e->d_name).c_str());
        closedir(d);
    }
    rmdir(dir.c_str());
}

class replay_host final : public host, private stepped_world {
public:
    replay_host(options o, player& p, std::string scratch, std::ostream& out)
        : opts_(std::move(o)), p_(p), scratch_(std::move(scratch)), out_(out) {
        std::sort(opts_.screens_at.begin(), opts_.screens_at.end());
        p_.on_out_of_step = [this] { out_of_step(); };
    }
    int32_t ticks() override { return tick(); }
    void idle() override { advance(); }
    void idle_until(int32_t horizon) override {
        (void)horizon;
        advance();
    }
    long calendar_time() override { return p_.calendar_time(); }
    void shutdown(int status, bool aborted) override;
    void start() { p_.reach(0); }

private:
    // One tick, or to the end of the recording's late idle.
    void advance() {
        int32_t late = p_.late_end(tick());
        idle_step step{false, tick(), late > 0 ? late : tick() + 1, 0, false};
        sleep(step);
    }
    void on_tick(int32_t t) override;
    void print_screen(int32_t t);
    void out_of_step();
    void finish(const std::string& end_line);

    options opts_;
    player& p_;
    std::string scratch_;  // removed at the end; empty for the folder --dir names
    std::ostream& out_;
    bool ended_ = false;
};

void replay_host::print_screen(int32_t t) {
    out_ << "screen tick=" << t << "\n" << screen_text();
    if (opts_.attrs) out_ << "attrs tick=" << t << "\n" << attr_text();
}

void replay_host::finish(const std::string& end_line) {
    ended_ = true;
    out_ << "replay: all " << p_.checks_held() << " checks held\n" << end_line << "\n";
    out_.flush();
    if (!scratch_.empty()) remove_scratch(scratch_);
}

void replay_host::on_tick(int32_t t) {
    if (p_.past_end(t)) {
        finish("end cut tick=" + std::to_string(t - 1));
        host::terminate(0, false);
    }
    if (std::binary_search(opts_.screens_at.begin(), opts_.screens_at.end(), t)) print_screen(t);
    p_.reach(t);
    if (t >= opts_.max_ticks) {
        finish("end stopped tick=" + std::to_string(t));
        host::terminate(0, false);
    }
}

void replay_host::out_of_step() {
    ended_ = true;
    out_ << p_.out_of_step() << "\n";
    print_screen(tick());
    out_.flush();
    if (!scratch_.empty()) remove_scratch(scratch_);
    host::terminate(3, false);
}

void replay_host::shutdown(int status, bool aborted) {
    if (ended_) return;
    if (aborted) {
        ended_ = true;
        out_ << "end abort tick=" << tick() << "\n";
        out_.flush();
        return;
    }
    p_.program_ended(tick(), status);
    finish("end status=" + std::to_string(status) + " tick=" + std::to_string(tick()));
}

}  // namespace

int run_replay(options o, const std::string& dir, int (*entry)(),
               int (*enter_dir)(const std::string& dir)) {
    std::string error;
    recording r;
    if (!load_recording(o.replay, r, error)) {
        std::cerr << "kvirbel-sim: " << error << "\n";
        return 2;
    }
    std::string scratch = dir.empty() ? make_scratch() : "";
    std::string folder = dir.empty() ? scratch : dir;
    if (folder.empty()) {
        std::cerr << "kvirbel-sim: no scratch folder for the tables: " << std::strerror(errno)
                  << "\n";
        return 2;
    }
    if (int err = enter_dir(folder)) {
        std::cerr << "kvirbel-sim: " << quoted(folder, SIZE_MAX) << ": " << std::strerror(err)
                  << "\n";
        if (!scratch.empty()) remove_scratch(scratch);
        return 2;
    }
    signal(SIGXFSZ, SIG_IGN);  // an over-limit write fails with EFBIG instead
    static player* p = new player(std::move(r));
    set_active_player(p);
    std::ios::sync_with_stdio(true);
    static replay_host* h = new replay_host(std::move(o), *p, scratch, std::cout);
    set_host(h);
    reset_machine();
    h->start();
    pc::exit(entry());
}

}  // namespace pc::sim
