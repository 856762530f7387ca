#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "poll_record.h"
#include "record_files.h"

namespace vr52 {

// What a format is given to write `vr52 poll`'s records.
struct PollSinkSettings {
    std::FILE* out = nullptr;  // standard output, or the --output file the command opened
    std::string output;        // --output FILE of a format that writes the file itself
    bool texts = false;        // --texts: the window's texts too
    char decimalSeparator = '.';
    std::size_t meters = 1;     // how many addresses the poll reads
    bool holdsRecords = false;  // `out` is a file that holds records already: no header again
};

// Where the records of one poll go, in one format. Begin and Write return an empty string, or
// what failed ("No space left on device", "<path>: <reason>"); the command reports it as its
// write error and ends.
class PollSink {
  public:
    virtual ~PollSink() = default;
    // For a format that writes --output itself, before the first read: takes hold of it, or
    // says why it cannot be written.
    virtual OutputProblem Open() { return {}; }
    // Before the first read.
    virtual std::string Begin() { return {}; }
    virtual std::string Write(const PollRecord& record) = 0;
};

// What a format that writes a stream does with each record's text: written at once, record by
// record, so that `tail -f` sees each read and a killed poll loses none; a record that cannot
// be written whole is cut off again (AppendRecord). Returns "" or the system's reason.
std::string WriteRecordText(std::FILE* out, std::string_view text);

// When a format is the one used without --format.
enum class PollDefault { Never, OnTerminal, Elsewhere };

// One format of `vr52 poll`. A new format is its file, poll_format_NAME.cpp, defining its
// make function, and its row in kPollFormats (poll_sink.cpp); its usage lines and the manual
// describe it.
struct PollFormat {
    std::string_view name;
    // Chosen with --format NAME; false for the live table, which is only the default on a
    // terminal.
    bool byName;
    PollDefault byDefault;
    std::unique_ptr<PollSink> (*make)(const PollSinkSettings& settings);
    // A format that writes --output itself (it needs --output, is given its name rather
    // than an open stream, and opens it in PollSink::Open).
    bool writesOutput;
    // How a file of this format begins (with --texts or without), for appending to one;
    // nullptr for a format that writes no file of records.
    RecordFileStart (*fileStart)(bool texts);
};

std::span<const PollFormat> PollFormats();

// The format --format names; nullptr for a name that is none.
const PollFormat* PollFormatNamed(std::string_view name);

// Without --format: the live table on a terminal, else csv.
const PollFormat& DefaultPollFormat(bool onTerminal);

// The names --format takes, in the table's order: ("|", "|") gives "csv|jsonl|prometheus",
// (", ", " or ") gives "csv, jsonl or prometheus".
std::string PollFormatNames(std::string_view between, std::string_view beforeLast);

// The --format lines of `vr52 poll --help`.
extern const char kPollFormatUsage[];

}  // namespace vr52
