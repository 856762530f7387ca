#pragma once

// Every text the window and the command line show that is the system's own, in one place:
// captions, message texts and the row of each value field. The operating system's reasons
// and the platform's exception texts ("Invalid floating point operation", "'x' is not a
// valid integer value") stay with the code that raises them.

#include <array>
#include <cstddef>
#include <string>

#include "protocol/meter_reading.h"

namespace vr52 {

// The application's title: the task bar's text and the caption of both boxes. The window's own
// caption differs.
inline constexpr char kApplicationTitle[] = "Read VR-52";

// The window.
inline constexpr char kWindowCaption[] = "Читаем из VR-52";
inline constexpr char kPortGroupCaption[] = "№ COM-порта";
inline constexpr std::array<const char*, 4> kPortChoices = {"COM-1", "COM-2", "COM-3", "COM-4"};
inline constexpr char kReadButtonCaption[] = "Прочитать";
inline constexpr char kAddressCaption[] = "Адрес прибора:";

// The message box after a read.
inline constexpr char kPortInUseMessage[] = "COM-порт уже кем-то используется. Извините.";
inline constexpr char kRejectedReplyMessage[] = "Упс. Не то что-то считалось";
// "Прибор не ответил (получено байт: N из 25)", N the bytes that came of the whole reply.
std::string NoReplyMessage(std::size_t received);

// The error box when the port cannot be opened because it does not exist or is held.
inline constexpr char kNoSuchPortMessage[] = "ie_BadId - Specified comport doesn't exist";
inline constexpr char kPortBusyMessage[] = "ie_Open - device already open";

// The error box when the window's start finds no monitor to place the window on.
inline constexpr char kNoMonitorMessage[] = "There is no display monitor";

// Every box's one button, and the rule between the parts of a box copied with Ctrl+C.
inline constexpr char kBoxButtonCaption[] = "OK";
inline constexpr char kBoxCopyRule[] = "---------------------------\n";

// How a field's value becomes its text.
enum class TextForm {
    Time,     // "4660:59": both parts in plain decimal, neither padded
    Integer,  // plain decimal
    Fixed,    // 3 decimals, 7 significant digits
    General,  // at most 3 decimals, shortest form
};

// One number of a field in the machine formats: poll's CSV columns and JSON keys, the "values"
// of every --json object and the Prometheus gauges. The time gives two, its counter's parts as
// the meter sends them: they carry no unit, so neither is turned into one.
struct NumberKeys {
    const char* key;         // JSON key and CSV column
    const char* metric;      // its Prometheus gauge, without the "vr52_" prefix
    const char* metricHelp;  // the gauge's # HELP text
};

// One value field: what the window and the command line call it and how it is shown.
struct FieldRow {
    ReadingField field;
    const char* caption;  // above the edit box, and before the text in `vr52` output
    const char* jsonKey;  // of its text in `vr52 --json` objects
    TextForm form;
    float MeterReading::*number;  // the value of a Fixed or General field
    const char* editBox;          // object name of the window's edit box
    // Its numbers, one per column: the second's key is null for a field of one number.
    std::array<NumberKeys, 2> numbers;
};

// The six fields in decoding and display order.
inline constexpr std::array<FieldRow, 6> kFieldRows = {{
    {ReadingField::Time,
     "Время наработки",
     "time",
     TextForm::Time,
     nullptr,
     "txTime",
     {{{"timeMajor", "operating_time_major",
        "Operating time counter: the part before the colon (0 to 65535), as the meter sends it."},
       {"timeMinor", "operating_time_minor",
        "Operating time counter: the part after the colon (0 to 255), as the meter sends it."}}}},
    {ReadingField::Volume,
     "Объем",
     "volume",
     TextForm::Integer,
     nullptr,
     "txV",
     {{{"volume", "volume", "Volume counter."}, {}}}},
    {ReadingField::FlowRate,
     "Расход",
     "flowRate",
     TextForm::Fixed,
     &MeterReading::flowRate,
     "txQ",
     {{{"flowRate", "flow_rate", "Flow rate."}, {}}}},
    {ReadingField::Temperature,
     "Температура",
     "temperature",
     TextForm::General,
     &MeterReading::temperature,
     "txT",
     {{{"temperature", "temperature", "Temperature."}, {}}}},
    {ReadingField::Pressure,
     "Давление",
     "pressure",
     TextForm::Fixed,
     &MeterReading::pressure,
     "txP",
     {{{"pressure", "pressure", "Pressure."}, {}}}},
    {ReadingField::Frequency,
     "Частота",
     "frequency",
     TextForm::Fixed,
     &MeterReading::frequency,
     "txF",
     {{{"frequency", "frequency", "Frequency."}, {}}}},
}};

// The row of a field.
const FieldRow& RowOf(ReadingField field);

}  // namespace vr52
