#include "reply_decoder.h"

#include "protocol/crc16.h"
#include "protocol/errors.h"
#include "protocol/read_reply.h"
#include "texts/field_texts.h"
#include "texts/texts.h"

namespace vr52 {
namespace {

void ClearReport(ReadingReport& report) {
    report.fields.clear();
    report.error.clear();
    report.reading = {};
    report.accepted = false;
    report.hasAcceptance = false;
}

void DecodeReply(const ReadReply& reply, const std::optional<ReadRequest>& request,
                 char decimalSeparator, ReadingReport& report) {
    report.hasAcceptance = true;
    report.accepted =
        request ? AcceptReply(*request, reply) : Crc16(reply.data(), reply.size()) == 0;
    if (!report.accepted) {
        report.error = kRejectedReplyMessage;
        return;
    }
    try {
        for (const ReadingField field : kReadingFields) {
            DecodeField(reply, field, report.reading);
            report.fields.emplace_back(field, FieldText(report.reading, field, decimalSeparator));
        }
    } catch (const Exception& error) {
        report.error = error.Message();
    }
}

}  // namespace

bool DecodeReplyLine(std::string_view line, const std::optional<ReadRequest>& request,
                     char decimalSeparator, ReadingReport& report) {
    ClearReport(report);
    ReadReply reply;
    if (!ParseHexReply(line, reply, report.error)) return false;
    DecodeReply(reply, request, decimalSeparator, report);
    return true;
}

BatchDecoder::BatchDecoder(const DecodeSettings& settings, OrderedOutput& output)
    : settings_(settings), output_(output) {}

void BatchDecoder::Feed(std::string_view block) {
    while (!block.empty()) {
        const std::size_t end = block.find('\n');
        const std::string_view piece = block.substr(0, end);
        if (!piece.empty()) {
            lineStarted_ = true;
            if (!lineReported_ && !parser_.Feed(piece)) {
                ClearReport(report_);
                report_.error = parser_.Error();
                Report(true);
                lineReported_ = true;
            }
        }
        if (end == std::string_view::npos) return;
        EndLine();
        block.remove_prefix(end + 1);
    }
}

void BatchDecoder::Finish() {
    if (lineStarted_) EndLine();
}

void BatchDecoder::EndLine() {
    const bool blank = parser_.Blank();
    ReadReply reply;
    std::string error;
    const bool complete = parser_.Finish(reply, error);
    if (!lineReported_ && !blank) {
        ClearReport(report_);
        if (complete) {
            DecodeReply(reply, settings_.request, settings_.decimalSeparator, report_);
        } else {
            report_.error = std::move(error);
        }
        Report(true);
    }
    ++lineNumber_;
    lineStarted_ = false;
    lineReported_ = false;
}

void BatchDecoder::DecodeText(std::string_view text) {
    DecodeReplyLine(text, settings_.request, settings_.decimalSeparator, report_);
    Report(false);
}

void BatchDecoder::Report(bool numbered) {
    // Built only for a message: most lines have none, and batches run to millions of lines.
    auto linePrefix = [&] {
        return numbered ? "line " + std::to_string(lineNumber_) + ": " : std::string();
    };
    if (!report_.hasAcceptance) {
        // Not a reply at all: the line number belongs to the message, in JSON too.
        badLines_ = true;
        report_.error.insert(0, linePrefix());
    }
    if (settings_.json) {
        AppendJson(output_.Out(), report_);
        return;
    }
    if (!report_.fields.empty()) {
        std::string& out = output_.Out();
        if (printedRecords_++ > 0) out += '\n';
        AppendHuman(out, report_);
    }
    if (!report_.error.empty()) {
        std::string& err = output_.Err();
        err += "vr52: decode: ";
        if (report_.hasAcceptance) err += linePrefix();
        err += report_.error;
        err += '\n';
    }
}

}  // namespace vr52
