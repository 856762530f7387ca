#include "texts/texts.h"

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

}  // namespace vr52
