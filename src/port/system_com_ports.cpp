#include "port/system_com_ports.h"

#include <algorithm>
#include <cctype>
#include <limits>

namespace vr52 {
namespace {

// 3 for "COM3" (any case); the largest number for what is no COM<n>.
unsigned long NumberOf(const std::string& name) {
    constexpr unsigned long kNone = std::numeric_limits<unsigned long>::max();
    if (name.size() < 4 || name.size() > 12) return kNone;
    for (std::size_t i = 0; i < 3; ++i) {
        if (std::toupper(static_cast<unsigned char>(name[i])) != "COM"[i]) return kNone;
    }
    unsigned long number = 0;
    for (std::size_t i = 3; i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i]))) return kNone;
        number = number * 10 + static_cast<unsigned long>(name[i] - '0');
    }
    return number;
}

}  // namespace

void OrderByNumber(std::vector<SystemComPort>& ports) {
    std::stable_sort(ports.begin(), ports.end(),
                     [](const SystemComPort& a, const SystemComPort& b) {
                         return NumberOf(a.name) < NumberOf(b.name);
                     });
}

}  // namespace vr52
