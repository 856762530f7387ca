#include "texts/texts.h"

#include <string_view>

#include "protocol/read_reply.h"

namespace vr52 {

std::string NoReplyMessage(std::size_t received) {
    std::string text = "Прибор не ответил (получено байт: ";
    text += std::to_string(received);
    text += " из ";
    text += std::to_string(std::tuple_size_v<ReadReply>);
    text += ')';
    return text;
}

const FieldRow& RowOf(ReadingField field) {
    return kFieldRows[static_cast<std::size_t>(field)];
}

// RowOf indexes by the field's value.
static_assert([] {
    for (std::size_t i = 0; i < kFieldRows.size(); ++i) {
        if (static_cast<std::size_t>(kFieldRows[i].field) != i) return false;
        if (kFieldRows[i].field != kReadingFields[i]) return false;
    }
    return true;
}());

// A field of one number writes it under its text's key, so that "flowRateText" beside a null
// "flowRate" and the CSV's text columns name the same thing.
static_assert([] {
    for (const FieldRow& row : kFieldRows) {
        if (row.numbers[1].key == nullptr &&
            std::string_view(row.numbers[0].key) != std::string_view(row.jsonKey))
            return false;
    }
    return true;
}());

}  // namespace vr52
