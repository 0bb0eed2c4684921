// term planner: working out and sending the cursor's moves.
#include "host/term/planner.h"

#include <cstdint>

#include "pc/machine.h"

namespace pc::term {
namespace {

constexpr size_t steps_kept = 256;  // moves by up to this many cells are kept

}  // namespace

move_strings terminfo_move_strings() {
    move_strings s;
    s.cup = raw_cap("cup");
    s.cuf = raw_cap("cuf");
    s.cub = raw_cap("cub");
    s.cud = raw_cap("cud");
    s.cuu = raw_cap("cuu");
    s.hpa = raw_cap("hpa");
    s.cuf1 = cap("cuf1");
    s.cub1 = cap("cub1");
    s.cud1 = cap("cud1");
    s.cuu1 = cap("cuu1");
    s.cr = cap("cr");
    return s;
}

void move_planner::load(const move_strings& s) {
    cup_.reset(s.cup, SCREEN_W * SCREEN_H);
    cuf_.reset(s.cuf, steps_kept);
    cub_.reset(s.cub, steps_kept);
    cud_.reset(s.cud, steps_kept);
    cuu_.reset(s.cuu, steps_kept);
    hpa_.reset(s.hpa, steps_kept);
    cuf1_ = s.cuf1;
    cub1_ = s.cub1;
    cud1_ = s.cud1;
    cuu1_ = s.cuu1;
    cr_ = s.cr;
    fewest_right_ = cuf1_.empty() ? 1 << 20 : static_cast<int>(cuf1_.size());
    // A move formatted here is at least CSI, one digit and the final byte.
    int fewest_cuf = cuf_.direct() ? 4 : 1;
    if (cuf_.present() && fewest_cuf < fewest_right_) fewest_right_ = fewest_cuf;
    forget();
}

void move_planner::relayout(int top, int left) {
    top_ = top;
    left_ = left;
    cup_.forget();
    forget();
}

void move_planner::forget() {
    for (planned& p : planned_) p.r = unknown_place;
}

// The shorter of the one-step string repeated and the parametrised one (the
// latter on a tie).
step_move move_planner::steps(const std::string& one, move_table& many, int n) {
    int table = many.present() ? static_cast<int>(many.size(static_cast<size_t>(n), n)) : 0;
    int repeated = static_cast<int>(one.size()) * n;
    if (repeated != 0 && (table == 0 || repeated < table)) return step_move{false, repeated};
    return step_move{true, table};
}

void move_planner::put_steps(std::string& out, const std::string& one, move_table& many, int n,
                             step_move how) {
    if (how.table) {
        many.append(out, static_cast<size_t>(n), n);
        return;
    }
    for (int k = 0; k < n; ++k) out += one;
}

// How the cursor crosses a row from column from to column c.
row_move move_planner::horizontal(int from, int c) {
    row_move to{row_move::none, step_move{false, 0}, 0};
    if (c == from) return to;
    step_move along = c > from ? steps(cuf1_, cuf_, c - from) : steps(cub1_, cub_, from - c);
    if (along.len > 0) to = row_move{row_move::stepping, along, along.len};
    bool ok = along.len > 0;
    int fewest_from_margin = static_cast<int>(cr_.size()) + (c > 0 ? fewest_right_ : 0);
    if (!cr_.empty() && (!ok || fewest_from_margin < to.len)) {
        step_move right = c == 0 ? step_move{false, 0} : steps(cuf1_, cuf_, c);
        int len = static_cast<int>(cr_.size()) + right.len;
        if ((c == 0 || right.len > 0) && (!ok || len < to.len)) {
            to = row_move{row_move::from_margin, right, len};
            ok = true;
        }
    }
    if (hpa_.present() && (!ok || to.len > 4)) {
        int len = static_cast<int>(hpa_.size(static_cast<size_t>(c), c));
        if (!ok || len < to.len) to = row_move{row_move::column, step_move{true, len}, len};
    }
    return to;
}

// True with how in to when the cursor can move dy rows (0: stays).
bool move_planner::vertical(int dy, step_move& to) {
    to = step_move{false, 0};
    if (dy == 0) return true;
    to = dy > 0 ? steps(cud1_, cud_, dy) : steps(cuu1_, cuu_, -dy);
    return to.len > 0;
}

cursor_move move_planner::work_out(int from_row, int from_col, int r, int c) {
    cursor_move m{};
    m.dy = r - from_row;
    m.from = from_col;
    bool relative =
        from_row != unknown_place && from_col != unknown_place && vertical(m.dy, m.down);
    if (relative) {
        m.along = horizontal(from_col, c);
        relative = c == from_col || m.along.len > 0;
    }
    m.len = m.down.len + m.along.len;
    if (relative && m.len <= 4) return m;  // no address is shorter
    int y = r - top_;
    int x = c - left_;
    bool on_screen = y >= 0 && y < SCREEN_H && x >= 0 && x < SCREEN_W;
    size_t at = on_screen ? static_cast<size_t>(y * SCREEN_W + x) : SIZE_MAX;
    int address = static_cast<int>(cup_.size(at, r, c));
    if (relative && m.len < address) return m;
    m.address = true;
    m.at = at;
    m.len = address;
    return m;
}

void move_planner::put_along(std::string& out, const row_move& along, int from, int c) {
    switch (along.way) {
    case row_move::none: break;
    case row_move::stepping:
        if (c > from)
            put_steps(out, cuf1_, cuf_, c - from, along.how);
        else
            put_steps(out, cub1_, cub_, from - c, along.how);
        break;
    case row_move::from_margin:
        out += cr_;
        if (c > 0) put_steps(out, cuf1_, cuf_, c, along.how);
        break;
    case row_move::column: hpa_.append(out, static_cast<size_t>(c), c); break;
    }
}

void move_planner::put(std::string& out, const cursor_move& m, int r, int c) {
    if (m.address) {
        cup_.append(out, m.at, r, c);
        return;
    }
    if (m.dy > 0) put_steps(out, cud1_, cud_, m.dy, m.down);
    if (m.dy < 0) put_steps(out, cuu1_, cuu_, -m.dy, m.down);
    put_along(out, m.along, m.from, c);
}

}  // namespace pc::term
