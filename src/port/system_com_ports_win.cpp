// clang-format off
#include <windows.h>
#include <setupapi.h>
#include <devguid.h>
// clang-format on

#include <cstdlib>

#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "port/system_com_ports.h"
#include "port/windows_text.h"

namespace vr52 {
namespace {

// A text property of a device of the device manager; "" when it has none.
std::wstring DeviceText(HDEVINFO set, SP_DEVINFO_DATA& device, DWORD property) {
    wchar_t text[512];
    DWORD type = 0;
    if (!SetupDiGetDeviceRegistryPropertyW(set, &device, property, &type,
                                           reinterpret_cast<BYTE*>(text), sizeof(text) - 2,
                                           nullptr) ||
        (type != REG_SZ && type != REG_MULTI_SZ)) {
        return {};
    }
    text[std::size(text) - 1] = L'\0';
    return text;
}

// The 4 hex digits after `key` ("VID_") in a hardware id such as USB\VID_0403&PID_6001.
std::optional<std::uint16_t> HexAfter(const std::wstring& id, const wchar_t* key) {
    const std::size_t at = id.find(key);
    if (at == std::wstring::npos) return std::nullopt;
    const std::wstring digits = id.substr(at + std::wcslen(key), 4);
    if (digits.size() != 4 ||
        digits.find_first_not_of(L"0123456789abcdefABCDEF") != std::wstring::npos) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(std::wcstoul(digits.c_str(), nullptr, 16));
}

// Fills in what the device manager says of the ports it knows, matched by their PortName.
void AddDeviceManagerNames(std::vector<SystemComPort>& ports) {
    const HDEVINFO set =
        SetupDiGetClassDevsW(&GUID_DEVCLASS_PORTS, nullptr, nullptr, DIGCF_PRESENT);
    if (set == INVALID_HANDLE_VALUE) return;
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof(device);
    for (DWORD index = 0; SetupDiEnumDeviceInfo(set, index, &device); ++index) {
        const HKEY key =
            SetupDiOpenDevRegKey(set, &device, DICS_FLAG_GLOBAL, 0, DIREG_DEV, KEY_READ);
        if (key == INVALID_HANDLE_VALUE) continue;
        wchar_t name[64];
        DWORD bytes = sizeof(name) - sizeof(wchar_t);
        DWORD type = 0;
        const LONG read = RegQueryValueExW(key, L"PortName", nullptr, &type,
                                           reinterpret_cast<BYTE*>(name), &bytes);
        RegCloseKey(key);
        if (read != ERROR_SUCCESS || type != REG_SZ) continue;
        name[bytes / sizeof(wchar_t)] = L'\0';
        const std::string portName = Narrow(std::wstring(name));
        for (SystemComPort& port : ports) {
            if (port.name != portName) continue;
            port.friendlyName = Narrow(DeviceText(set, device, SPDRP_FRIENDLYNAME));
            port.manufacturer = Narrow(DeviceText(set, device, SPDRP_MFG));
            const std::wstring hardwareId = DeviceText(set, device, SPDRP_HARDWAREID);
            port.vendorId = HexAfter(hardwareId, L"VID_");
            port.productId = HexAfter(hardwareId, L"PID_");
        }
    }
    SetupDiDestroyDeviceInfoList(set);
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
        SystemComPort port;
        port.name = Narrow(name, static_cast<std::size_t>(nameLength));
        port.device = Narrow(device, deviceLength);
        ports.push_back(std::move(port));
    }
    RegCloseKey(map);
    AddDeviceManagerNames(ports);
    OrderByNumber(ports);
    return ports;
}

}  // namespace vr52
