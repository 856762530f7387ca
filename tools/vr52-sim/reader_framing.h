#pragma once

namespace vr52 {

// What the reader speaks on its line: the devices' own RTU frames (on a terminal or through a
// transparent TCP gateway), or Modbus TCP to a gateway that speaks RTU on the devices' bus.
enum class ReaderFraming { Rtu, ModbusTcp };

}  // namespace vr52
