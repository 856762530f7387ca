// Any bytes as what a lock file holds: an owner is accepted only for a process id from 1 to
// 999999999 that its first line names alone, its words are single lines without blanks around
// them that read back to the same owner, and the messages built from them show no control
// character and stay short.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "port/lock_file.h"
#include "shown_text.h"
#include "texts/lock_file_texts.h"
#include "texts/port_error_texts.h"

namespace {

void Check(bool ok, const char* what, std::string_view text) {
    if (ok) return;
    std::fprintf(stderr, "invariant broken: %s for a lock file of %zu bytes\n", what, text.size());
    std::abort();
}

bool Blank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool Trimmed(std::string_view word) {
    return word.find('\n') == std::string_view::npos &&
           (word.empty() || (!Blank(word.front()) && !Blank(word.back())));
}

// The first line without the blanks around it and without its leading zeros.
std::string FirstNumber(std::string_view text) {
    text = text.substr(0, text.find('\n'));
    while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
    while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
    return std::string(text);
}

bool Same(const std::optional<vr52::LockOwner>& a, const std::optional<vr52::LockOwner>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->pid == b->pid && a->program == b->program && a->host == b->host);
}

// Our words around theirs: what ForeignWordText lets through twice, and the rest of ours.
constexpr std::size_t kMessageBytes = 2 * (vr52::kForeignWordBytes + 3) + 80;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::optional<vr52::LockOwner> owner = vr52::ParseLockOwner(text);

    // Blanks before the number are no part of it, and the lines after the third are not read.
    Check(Same(vr52::ParseLockOwner(" \t" + std::string(text)), owner),
          "blanks before the process id changed the owner", text);
    if (!owner) return 0;

    Check(owner->pid >= 1 && owner->pid <= 999'999'999, "process id out of range", text);
    Check(FirstNumber(text) == std::to_string(owner->pid),
          "the first line is not the process id alone", text);
    Check(Trimmed(owner->program) && Trimmed(owner->host), "a word is not one trimmed line", text);
    Check(text.find(owner->program) != std::string_view::npos &&
              text.find(owner->host) != std::string_view::npos,
          "a word is not in the lock file", text);

    // Written as Qt writes it, the owner reads back as it was.
    const std::string qtForm = std::to_string(owner->pid) + "\n" + owner->program + "\n" +
                               owner->host + "\nmachine-id\nboot-id\n";
    Check(Same(vr52::ParseLockOwner(qtForm), owner), "the owner does not read back", text);

    for (const std::string& message :
         {vr52::LockHeldOnHostText(owner->pid, owner->program, owner->host),
          vr52::LockHeldByRunningText(owner->pid, owner->program)}) {
        Check(vr52::fuzz::Showable(message), "a message shows what is not text", text);
        Check(message.size() <= kMessageBytes, "a message is too long", text);
    }
    return 0;
}
