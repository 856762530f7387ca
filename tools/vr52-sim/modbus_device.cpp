/*
 * Runs libmodbus as a Modbus server on the slave end of a pseudo-terminal. The constructor
 * prepares the context and the register mapping, then starts a thread that receives requests and
 * answers them from that mapping. The master end stays with the object, and the destructor uses it
 * to end the thread.
 */
#include "modbus_device.h"

#include <array>
#include <cerrno>
#include <string>

#include "protocol/line_settings.h"
#include "pseudo_terminal.h"
#include "sim_log.h"
#include "system_error.h"

namespace vr52 {

ModbusDevice::ModbusDevice(std::uint8_t address, const Registers& registers) {
    PseudoTerminal line = OpenPseudoTerminal(true, "the internal pseudo-terminal");
    context_ = modbus_new_rtu(line.slavePath.c_str(), kLineBaud, kLineParity, kLineDataBits,
                              kLineStopBits);
    if (context_ == nullptr) throw SystemError("libmodbus: cannot create an RTU context");
    mapping_ = modbus_mapping_new_start_address(0, 0, 0, 0, kFirstRegister,
                                                static_cast<unsigned>(kRegisterCount), 0, 0);
    // The destructor does not run when a constructor throws, so this branch frees by hand what
    // exists so far.
    if (mapping_ == nullptr || modbus_set_slave(context_, address) != 0 ||
        modbus_connect(context_) != 0) {
        // Saved first, because the calls that free things may change errno.
        const int error = errno;
        if (mapping_ != nullptr) modbus_mapping_free(mapping_);
        modbus_free(context_);
        throw std::runtime_error(std::string("libmodbus: cannot serve ") + line.slavePath + ": " +
                                 modbus_strerror(error));
    }
    // Filled before the thread starts, so the registers need no lock.
    for (std::size_t i = 0; i < kRegisterCount; ++i) mapping_->tab_registers[i] = registers[i];

    master_ = std::move(line.master);
    thread_ = std::thread([this] { Serve(); });
}

ModbusDevice::~ModbusDevice() {
    // Set before the master closes, so that the thread, woken by the hang-up, leaves without
    // logging a lost line.
    stopping_ = true;
    // Closing the master hangs up libmodbus's line, which ends its wait for a request.
    master_.Reset();
    // The thread uses the context and the mapping until it ends, so both are freed only after the
    // join.
    if (thread_.joinable()) thread_.join();
    modbus_close(context_);
    modbus_mapping_free(mapping_);
    modbus_free(context_);
}

void ModbusDevice::Serve() {
    std::array<std::uint8_t, MODBUS_RTU_MAX_ADU_LENGTH> request{};
    while (!stopping_) {
        const int length = modbus_receive(context_, request.data());
        if (stopping_) break;
        if (length > 0) {
            if (request[0] == MODBUS_BROADCAST_ADDRESS) LogLine("no reply: broadcast request");
            if (modbus_reply(context_, request.data(), length, mapping_) < 0) {
                LogLine(std::string("libmodbus could not reply: ") + modbus_strerror(errno));
            }
        } else if (length == 0) {
            LogLine("no reply: libmodbus ignored the request");
        } else if (errno == ECONNRESET || errno == EIO || errno == EBADF) {
            LogLine(std::string("libmodbus lost its line: ") + modbus_strerror(errno));
            // A lost line does not come back, so the thread ends; after other errors the loop
            // waits for the next request.
            break;
        } else {
            LogLine(std::string("no reply: libmodbus rejected the request: ") +
                    modbus_strerror(errno));
        }
    }
}

}  // namespace vr52
