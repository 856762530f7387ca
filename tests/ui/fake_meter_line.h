#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "pseudo_terminal.h"
#include "unique_fd.h"

namespace vr52::test {

// The far end of a pseudo-terminal that plays a meter for one request at a time: it takes the
// 8 request bytes and answers with the bytes it was given. The test keeps a slave descriptor
// open so that the line does not hang up between the reader's openings.
class FakeMeterLine {
  public:
    FakeMeterLine();
    ~FakeMeterLine();
    FakeMeterLine(const FakeMeterLine&) = delete;
    FakeMeterLine& operator=(const FakeMeterLine&) = delete;

    // The device the reader opens.
    const std::string& DevicePath() const { return line_.slavePath; }

    // Answers the next request, on a thread of its own, with `reply`.
    void AnswerNextRequest(std::vector<std::uint8_t> reply);
    // Waits for that exchange to end; the request bytes it took (fewer than 8 when none came
    // within a minute, which only a hang takes).
    std::vector<std::uint8_t> TakenRequest();

  private:
    PseudoTerminal line_;
    UniqueFd slave_;
    std::thread answerer_;
    std::vector<std::uint8_t> request_;
};

}  // namespace vr52::test
