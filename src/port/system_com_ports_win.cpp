#include <windows.h>

#include <string>
#include <vector>

#include "port/system_com_ports.h"

namespace vr52 {
namespace {

std::string Narrow(const wchar_t* text, int length) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, length, narrow.data(), size, nullptr, nullptr);
    return narrow;
}

}  // namespace

std::vector<SystemComPort> SystemComPorts() {
    std::vector<SystemComPort> ports;
    HKEY map = nullptr;
    // Every serial driver enters its ports here while they are there (an adapter plugged in).
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &map) !=
        ERROR_SUCCESS) {
        return ports;  // no serial port at all
    }
    for (DWORD index = 0;; ++index) {
        wchar_t device[256];
        DWORD deviceLength = static_cast<DWORD>(std::size(device));
        wchar_t name[256];
        DWORD nameBytes = sizeof(name) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG result = RegEnumValueW(map, index, device, &deviceLength, nullptr, &type,
                                          reinterpret_cast<BYTE*>(name), &nameBytes);
        if (result == ERROR_NO_MORE_ITEMS) break;
        if (result != ERROR_SUCCESS || type != REG_SZ) continue;
        // A value is not always stored with its terminating NUL.
        int nameLength = static_cast<int>(nameBytes / sizeof(wchar_t));
        while (nameLength > 0 && name[nameLength - 1] == L'\0') --nameLength;
        ports.push_back({Narrow(name, nameLength), Narrow(device, static_cast<int>(deviceLength))});
    }
    RegCloseKey(map);
    OrderByNumber(ports);
    return ports;
}

}  // namespace vr52
