#include "reader/port_access.h"

#ifndef _WIN32
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>
#endif

namespace vr52 {

int DeviceAccessError(const std::string& device) {
#ifdef _WIN32
    // Windows has no per-user rights on COM ports that a user meets; a refusal is a holder.
    (void)device;
    return 0;
#else
    return ::access(device.c_str(), R_OK | W_OK) == 0 ? 0 : errno;
#endif
}

std::string DeviceGroup(const std::string& device) {
#ifdef _WIN32
    (void)device;
    return {};
#else
    struct stat status {};
    if (::stat(device.c_str(), &status) != 0) return {};
    std::vector<char> buffer(4096);
    group entry{};
    group* found = nullptr;
    if (::getgrgid_r(status.st_gid, &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return {};
    }
    return found->gr_name;
#endif
}

std::string GroupToJoin(const std::string& group) {
    return group.empty() || group == "root" ? std::string("dialout") : group;
}

}  // namespace vr52
