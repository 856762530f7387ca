/*
 * Finds out whether this process may use a device and, if not, what its owning group could change.
 * The device's status gives the group and its permission bits; the process's credentials then show
 * what this session holds, and the user and group databases what a new login would get. Advice
 * comes from the difference between the two.
 */
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "port/port_access.h"

namespace vr52 {

namespace {

// getgrgid_r and getpwuid_r with a buffer that grows while the entry does not fit (a group of
// many members).
template <typename Entry, typename Id, typename Lookup>
bool LookUp(Lookup lookup, Id id, Entry& entry, std::vector<char>& buffer) {
    // The entry's strings point into `buffer`, so the caller must keep it as long as it uses the
    // entry.
    buffer.resize(4096);
    for (;;) {
        Entry* found = nullptr;
        const int error = lookup(id, &entry, buffer.data(), buffer.size(), &found);
        // Doubles from 4 KiB at most eight times, to 1 MiB; an entry still too large then counts
        // as not found.
        if (error == ERANGE && buffer.size() < (std::size_t{1} << 20)) {
            buffer.resize(buffer.size() * 2);
            continue;
        }
        // An id without an entry is no error: the call returns 0 and leaves `found` null.
        return error == 0 && found != nullptr;
    }
}

bool SessionHasGroup(gid_t gid) {
    // Asked separately, since POSIX leaves open whether getgroups lists the effective group.
    if (::getegid() == gid) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    if (got < 0) return false;
    groups.resize(static_cast<std::size_t>(got));
    return std::find(groups.begin(), groups.end(), gid) != groups.end();
}

// The user's membership as the group database has it now, which a session started before a
// `usermod -aG` lacks.
bool UserListedInGroup(const group& entry) {
    passwd user{};
    std::vector<char> buffer;
    if (!LookUp(::getpwuid_r, ::getuid(), user, buffer)) return false;
    // A primary group comes from the user's own entry; the group's member list often omits it.
    if (user.pw_gid == entry.gr_gid) return true;
    for (char** member = entry.gr_mem; member != nullptr && *member != nullptr; ++member) {
        if (std::strcmp(*member, user.pw_name) == 0) return true;
    }
    return false;
}

}  // namespace

int DeviceAccessError(const std::string& device) {
    return ::access(device.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
}

DeviceGroupAccess DeviceGroupAccessOf(const std::string& device) {
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) return {};
    group entry{};
    std::vector<char> buffer;
    if (!LookUp(::getgrgid_r, status.st_gid, entry, buffer)) return {};
    DeviceGroupAccess access{entry.gr_name, GroupAdvice::None};
    const bool groupMayReadWrite =
        (status.st_mode & S_IRGRP) != 0 && (status.st_mode & S_IWGRP) != 0;
    if (status.st_gid == 0 || !groupMayReadWrite || SessionHasGroup(status.st_gid)) return access;
    // Only a session without the group gets here: with mode 0660, a listed user must log in again,
    // an unlisted one join.
    access.advice = UserListedInGroup(entry) ? GroupAdvice::LogInAgain : GroupAdvice::Join;
    return access;
}

}  // namespace vr52
