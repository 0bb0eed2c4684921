// term keymap: the terminal's bytes to PC key codes (see keymap.h).
//
// A character is decoded in the locale's character set; an escape starts
// the longest sequence learned that the bytes begin with. Bytes that may
// still grow into a sequence or a character wait for the rest; once the
// caller gives up waiting, an escape alone is the Esc key and an escape
// followed by a character is both keys, as the terminal typed them.
#include "host/term/keymap.h"

#include <algorithm>
#include <cstring>

#include "pc/cp437.h"
#include "pc/keys.h"

namespace pc::term {
namespace {

constexpr char esc = '\033';
// An unknown control sequence with no final byte among its first this many
// bytes: they are dropped at once and the rest of it is skipped as it comes,
// so that the bytes kept waiting stay few whatever a terminal sends.
constexpr size_t longest_kept = 32;

constexpr key_result nothing() { return key_result{key_action::none, no_key()}; }
constexpr key_result act(key_action a) { return key_result{a, no_key()}; }
constexpr key_result typed(decoded_key k) { return key_result{key_action::keys, k}; }

// Control characters: the ones the PC has keys for, and the interrupt keys.
key_result control_code(char32_t c) {
    switch (c) {
    case 3: return act(key_action::interrupt);
    case 26: return act(key_action::suspend);
    case 28: return act(key_action::quit);
    case 8:
    case 127: return typed(plain_key(key::BACKSPACE));
    case 10:
    case 13: return typed(plain_key(key::ENTER));
    case 27: return typed(plain_key(key::ESC));
    default: break;
    }
    if (c >= 1 && c <= 26) return typed(plain_key(static_cast<unsigned char>(c)));
    return nothing();
}

constexpr size_t long_csi = std::string::npos - 1;

// The length of the control sequence (CSI: escape, '[', parameter and
// intermediate bytes, a final byte) that s starts with: 0 while it is not
// finished, npos when s is no such sequence, long_csi when its first
// longest_kept bytes hold no final byte. Only those first bytes are looked
// at, so the answer is the same however the rest arrives.
size_t csi_length(const std::string& s) {
    if (s.size() < 2 || s[1] != '[') return std::string::npos;
    for (size_t i = 2; i < s.size() && i < longest_kept; ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b >= 0x40 && b <= 0x7E) return i + 1;
        if (b < 0x20 || b > 0x3F) return std::string::npos;
    }
    return s.size() < longest_kept ? 0 : long_csi;
}

}  // namespace

// clang-format off
const known_key terminfo_keys[] = {
    {"kcuu1", extended_key(SCAN_UP)},    {"kcud1", extended_key(SCAN_DOWN)},  {"kcub1", extended_key(SCAN_LEFT)},
    {"kcuf1", extended_key(SCAN_RIGHT)}, {"khome", extended_key(SCAN_HOME)},  {"kfnd", extended_key(SCAN_HOME)},
    {"kend", extended_key(SCAN_END)},    {"kslt", extended_key(SCAN_END)},    {"kpp", extended_key(SCAN_PGUP)},
    {"knp", extended_key(SCAN_PGDN)},    {"kich1", extended_key(SCAN_INS)},   {"kdch1", extended_key(SCAN_DEL)},
    {"ka1", plain_key('7')},             {"ka3", plain_key('9')},             {"kb2", plain_key('5')},
    {"kc1", plain_key('1')},             {"kc3", plain_key('3')},             {"kf1", extended_key(SCAN_F1)},
    {"kf2", extended_key(SCAN_F1 + 1)},  {"kf3", extended_key(SCAN_F1 + 2)},  {"kf4", extended_key(SCAN_F1 + 3)},
    {"kf5", extended_key(SCAN_F1 + 4)},  {"kf6", extended_key(SCAN_F1 + 5)},  {"kf7", extended_key(SCAN_F1 + 6)},
    {"kf8", extended_key(SCAN_F1 + 7)},  {"kf9", extended_key(SCAN_F1 + 8)},  {"kf10", extended_key(SCAN_F10)},
    {"kf11", extended_key(SCAN_F11)},    {"kf12", extended_key(SCAN_F12)},    {"kent", plain_key(key::ENTER)},
    {"kbs", plain_key(key::BACKSPACE)},
    {nullptr, no_key()},
};

const known_key extra_keys[] = {
    {"\033[A", extended_key(SCAN_UP)},     {"\033OA", extended_key(SCAN_UP)},
    {"\033[B", extended_key(SCAN_DOWN)},   {"\033OB", extended_key(SCAN_DOWN)},
    {"\033[C", extended_key(SCAN_RIGHT)},  {"\033OC", extended_key(SCAN_RIGHT)},
    {"\033[D", extended_key(SCAN_LEFT)},   {"\033OD", extended_key(SCAN_LEFT)},
    {"\033[H", extended_key(SCAN_HOME)},   {"\033OH", extended_key(SCAN_HOME)},
    {"\033[1~", extended_key(SCAN_HOME)},  {"\033[7~", extended_key(SCAN_HOME)},
    {"\033[F", extended_key(SCAN_END)},    {"\033OF", extended_key(SCAN_END)},
    {"\033[4~", extended_key(SCAN_END)},   {"\033[8~", extended_key(SCAN_END)},
    {"\033[2~", extended_key(SCAN_INS)},   {"\033[3~", extended_key(SCAN_DEL)},
    {"\033[5~", extended_key(SCAN_PGUP)},  {"\033[6~", extended_key(SCAN_PGDN)},
    {"\033OP", extended_key(SCAN_F1)},     {"\033OQ", extended_key(SCAN_F1 + 1)},
    {"\033OR", extended_key(SCAN_F1 + 2)}, {"\033OS", extended_key(SCAN_F1 + 3)},
    {"\033[[A", extended_key(SCAN_F1)},    {"\033[[B", extended_key(SCAN_F1 + 1)},
    {"\033[[C", extended_key(SCAN_F1 + 2)}, {"\033[[D", extended_key(SCAN_F1 + 3)},
    {"\033[[E", extended_key(SCAN_F1 + 4)}, {"\033[11~", extended_key(SCAN_F1)},
    {"\033[12~", extended_key(SCAN_F1 + 1)}, {"\033[13~", extended_key(SCAN_F1 + 2)},
    {"\033[14~", extended_key(SCAN_F1 + 3)}, {"\033[15~", extended_key(SCAN_F1 + 4)},
    {"\033[17~", extended_key(SCAN_F1 + 5)}, {"\033[18~", extended_key(SCAN_F1 + 6)},
    {"\033[19~", extended_key(SCAN_F1 + 7)}, {"\033[20~", extended_key(SCAN_F1 + 8)},
    {"\033[21~", extended_key(SCAN_F10)},  {"\033[23~", extended_key(SCAN_F11)},
    {"\033[24~", extended_key(SCAN_F12)},  {"\033OM", plain_key(key::ENTER)},
    // the keypad in application mode: its digits and the signs around them
    {"\033Op", plain_key('0')},  {"\033Oq", plain_key('1')},  {"\033Or", plain_key('2')},
    {"\033Os", plain_key('3')},  {"\033Ot", plain_key('4')},  {"\033Ou", plain_key('5')},
    {"\033Ov", plain_key('6')},  {"\033Ow", plain_key('7')},  {"\033Ox", plain_key('8')},
    {"\033Oy", plain_key('9')},  {"\033Oj", plain_key('*')},  {"\033Ok", plain_key('+')},
    {"\033Ol", plain_key(',')},  {"\033Om", plain_key('-')},  {"\033On", plain_key('.')},
    {"\033Oo", plain_key('/')},
    {nullptr, no_key()},
};
// clang-format on

key_result character_key(char32_t c) {
    if (c < 32 || c == 127) return control_code(c);
    if (c < 127) return typed(plain_key(static_cast<unsigned char>(c)));
    int code = cp437_from_unicode(c);
    return code > 0 ? typed(plain_key(static_cast<unsigned char>(code))) : nothing();
}

void key_decoder::learn(const char* bytes, decoded_key key) {
    if (bytes == nullptr || bytes[0] != esc || bytes[1] == '\0') return;
    for (const std::string& s : sequences_)
        if (s == bytes) return;
    sequences_.emplace_back(bytes);
    keys_.push_back(key);
}

void key_decoder::feed(const char* bytes, size_t n) {
    pending_.append(bytes, n);
    flushing_ = false;
}

void key_decoder::consume(size_t n) {
    pending_.erase(0, n);
    if (pending_.empty()) flushing_ = false;
}

bool key_decoder::next(key_result& out) {
    while (!pending_.empty()) {
        bool got = skipping_            ? skip_sequence(out)
                   : pending_[0] == esc ? next_escape(out)
                                        : next_character(out);
        if (!got) return false;
        if (out.action != key_action::none) return true;
    }
    return false;
}

// An escape: the longest learned sequence, an unknown control sequence
// (dropped), or the Esc key; false, consuming nothing, while the bytes may
// still become a longer sequence. A call that returns true or consumes
// bytes leaves out set (possibly to nothing).
bool key_decoder::next_escape(key_result& out) {
    size_t best = 0;
    bool longer = false;
    for (size_t i = 0; i < sequences_.size(); ++i) {
        const std::string& s = sequences_[i];
        // Every sequence is an escape and at least one more byte: one whose
        // second or third byte differs neither starts the bytes nor grows
        // from them.
        if (pending_.size() > 1 && s[1] != pending_[1]) continue;
        if (pending_.size() > 2 && s.size() > 2 && s[2] != pending_[2]) continue;
        size_t common = std::min(s.size(), pending_.size());
        if (pending_.compare(0, common, s, 0, common) != 0) continue;
        if (s.size() > pending_.size()) {
            longer = true;  // the bytes may still grow into s
        } else if (s.size() > best) {
            best = s.size();
            out = typed(keys_[i]);
        }
    }
    size_t csi = csi_length(pending_);
    bool unfinished =
        longer || csi == 0 || pending_.size() == 1 || (pending_[1] == 'O' && pending_.size() == 2);
    if (csi == long_csi && !longer) {
        out = nothing();
        consume(longest_kept);
        skipping_ = true;
        return true;
    }
    if (unfinished && !flushing_) return false;
    if (best > 0) {
        consume(best);
        return true;
    }
    if (csi != 0 && csi != std::string::npos) {
        out = nothing();
        consume(csi);
        return true;
    }
    if (pending_.size() >= 3 && pending_[1] == 'O') {
        out = nothing();
        consume(3);
        return true;
    }
    out = typed(plain_key(key::ESC));
    consume(1);
    return true;
}

// The rest of an unknown control sequence whose start was dropped: its
// parameter and intermediate bytes and its final byte are dropped too; any
// other byte ends it and is read as it stands.
bool key_decoder::skip_sequence(key_result& out) {
    out = nothing();
    for (size_t i = 0; i < pending_.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(pending_[i]);
        if (b >= 0x20 && b <= 0x3F) continue;
        skipping_ = false;
        consume(b >= 0x40 && b <= 0x7E ? i + 1 : i);
        return true;
    }
    consume(pending_.size());
    return true;
}

// One character in the locale's encoding; an invalid byte is dropped, and
// an unfinished character waits unless the caller gave up waiting.
bool key_decoder::next_character(key_result& out) {
    std::mbstate_t state{};
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, pending_.data(), pending_.size(), &state);
    if (n == static_cast<size_t>(-2)) {
        if (!flushing_) return false;
        n = pending_.size();
        wc = 0;
    } else if (n == static_cast<size_t>(-1)) {
        n = 1;
        wc = 0;
    } else if (n == 0) {
        n = 1;  // a NUL byte
    }
    out = wc == 0 ? nothing() : character_key(static_cast<char32_t>(wc));
    consume(n);
    return true;
}

}  // namespace pc::term
