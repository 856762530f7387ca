#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

#include <modbus.h>

#include "register_values.h"
#include "unique_fd.h"

namespace vr52 {

// The honest device: libmodbus serving the registers on the slave side of an internal
// pseudo-terminal, in a thread of its own. Requests written to Fd() reach libmodbus as if
// over a serial line, and its replies come back on Fd().
class ModbusDevice {
  public:
    ModbusDevice(std::uint8_t address, const Registers& registers);
    ~ModbusDevice();
    ModbusDevice(const ModbusDevice&) = delete;
    ModbusDevice& operator=(const ModbusDevice&) = delete;

    int Fd() const { return master_.Get(); }

  private:
    void Serve();

    UniqueFd master_;
    modbus_t* context_ = nullptr;
    modbus_mapping_t* mapping_ = nullptr;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace vr52
