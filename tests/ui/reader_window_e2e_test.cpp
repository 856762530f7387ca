// The real vr52-reader on a private X server against vr52-sim, driven by real input events
// (xdotool) and read back the way a user would: by copying the texts out of the window.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "support/child_process.h"
#include "support/lock_files.h"
#include "support/sim_process.h"
#include "support/worked_example.h"
#include "x_display.h"

namespace vr52::test {
namespace {

using namespace std::chrono_literals;
using test::ChildOptions;
using test::ChildProcess;
using test::LockFilesHeldBy;
using test::SimProcess;
using test::XClient;
using test::XServer;

// Guards against a hung test only: a start under the sanitizers on a busy machine takes a few
// seconds, nothing that works takes a minute.
constexpr auto kBound = 60s;

const std::string kWindowCaption = "Читаем из VR-52";
const std::string kApplicationTitle = "Read VR-52";

// Client-area centres of the controls, from their designed places.
struct Spot {
    int x;
    int y;
};
constexpr Spot kAddress{24 + 65 / 2, 184 + 12};
constexpr Spot kReadButton{128 + 75 / 2, 144 + 12};
// The second to fourth of the four port choices, stacked 21 pixels apart below the group's
// caption.
constexpr Spot kCom2{104 + 8 + 30, 24 + 17 + 21 + 21 / 2};
constexpr Spot kCom3{104 + 8 + 30, 24 + 17 + 2 * 21 + 21 / 2};
constexpr Spot kCom4{104 + 8 + 30, 24 + 17 + 3 * 21 + 21 / 2};
constexpr Spot kFields[6] = {{24 + 52, 224 + 12},  {152 + 60, 224 + 12}, {24 + 52, 264 + 12},
                             {152 + 60, 264 + 12}, {24 + 52, 304 + 12},  {152 + 60, 304 + 12}};

// What the user reads in the fields, in the order txTime, txV, txQ, txT, txP, txF.
using FieldTexts = std::vector<std::string>;

// Title, text and buttons of a message box, as its copy command gives them.
struct BoxContent {
    std::string title;
    std::string text;
    std::string buttons;
};

class ReaderWindowTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { server_ = std::make_unique<XServer>(); }
    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "vr52-ui-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        link_ = (dir_ / "com1").string();
        x_ = std::make_unique<XClient>(server_->Display());
    }

    void TearDown() override {
        if (reader_) {
            reader_->Terminate(kBound);
            // Its own messages (Qt's, the sanitizers') are kept from the test's output unless
            // they explain a failure.
            if (HasFailure()) std::cerr << "vr52-reader said:\n" << reader_->ErrorText();
        }
        reader_.reset();
        sim_.reset();
        std::filesystem::remove_all(dir_);
    }

    void StartSim(std::vector<std::string> options) {
        sim_.reset();  // stops the one before, which removes its link
        options.insert(options.begin(), {"--link", link_});
        sim_ = std::make_unique<SimProcess>(options);
    }

    void StartReader() { StartReaderWith(ChildOptions().With({"VR52_COM1=" + link_})); }

    // The program with `options` added to the display's environment.
    void StartReaderWith(ChildOptions options) {
        reader_.emplace(std::vector<std::string>{VR52_READER_EXECUTABLE},
                        options
                            .With({"DISPLAY=" + server_->Display(), "QT_QPA_PLATFORM=xcb",
                                   "LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + dir_.string()})
                            // Pipes of the test's own, not ctest's: a helper the program or a
                            // library starts (a D-Bus daemon) may hold them for ever.
                            .InheritInput());
        window_ = x_->WaitForWindow(kWindowCaption, kBound);
        ASSERT_NE(window_, 0u) << "the window did not appear";
        // No window manager gives it the focus: do what a click on its frame would.
        Xdo({"windowfocus", "--sync", std::to_string(window_)});
    }

    // Closes the window as its close button does; the program's exit status.
    std::optional<int> CloseReader() {
        x_->Close(window_);
        return ReaderExit();
    }

    // The program's exit status once it has ended by itself; std::nullopt when it went on
    // running for the whole bound.
    std::optional<int> ReaderExit() { return reader_->WaitFor(kBound); }

    void Xdo(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "xdotool");
        ASSERT_EQ(test::RunOnDisplay(server_->Display(), arguments), 0);
    }

    void Click(Spot spot) {
        Xdo({"mousemove", "--window", std::to_string(window_), std::to_string(spot.x),
             std::to_string(spot.y), "click", "1"});
    }

    void TypeAddress(const std::string& text) {
        Click(kAddress);
        Xdo({"key", "ctrl+a", "BackSpace"});
        Xdo({"type", text});
    }

    FieldTexts ReadFields() {
        FieldTexts texts;
        for (Spot spot : kFields) {
            texts.push_back(x_->CopiedText(
                [&] {
                    Click(spot);
                    Xdo({"key", "ctrl+a", "ctrl+c"});
                },
                kBound));
        }
        return texts;
    }

    // Waits for the box, copies its content, dismisses it with `key` and waits until it is gone.
    BoxContent TakeBox(const std::string& key) {
        const xcb_window_t box = x_->WaitForWindow(kApplicationTitle, kBound);
        if (box == 0) {
            ADD_FAILURE() << "no box appeared";
            return {};
        }
        Xdo({"windowfocus", "--sync", std::to_string(box)});
        const std::string copied = x_->CopiedText([&] { Xdo({"key", "ctrl+c"}); }, kBound);
        // The box copies itself as title, text and buttons between lines of dashes.
        std::vector<std::string> parts;
        std::size_t start = 0;
        for (std::size_t end; (end = copied.find('\n', start)) != std::string::npos;
             start = end + 1) {
            std::string line = copied.substr(start, end - start);
            if (line.find_first_not_of('-') == std::string::npos) continue;
            line.erase(line.find_last_not_of(' ') + 1);
            parts.push_back(line);
        }
        Xdo({"key", key});
        EXPECT_TRUE(x_->WaitUntilGone(box, kBound)) << "the box stayed after " << key;
        if (parts.size() != 3) {
            ADD_FAILURE() << "unexpected box copy: " << copied;
            return {};
        }
        return {parts[0], parts[1], parts[2]};
    }

    static std::unique_ptr<XServer> server_;
    std::filesystem::path dir_;
    std::string link_;
    std::unique_ptr<XClient> x_;
    std::unique_ptr<SimProcess> sim_;
    std::optional<ChildProcess> reader_;
    xcb_window_t window_ = 0;
};

std::unique_ptr<XServer> ReaderWindowTest::server_;

TEST_F(ReaderWindowTest, AReadByMouseFillsTheSixFieldsWithTheWorkedExample) {
    StartSim({});
    StartReader();

    // Centred on the 1024 x 768 screen; no window manager, so the outer size is the window's.
    const test::WindowGeometry geometry = x_->Geometry(window_);
    EXPECT_EQ(geometry.left, 343);
    EXPECT_EQ(geometry.top, 188);
    EXPECT_EQ(geometry.width, 338);
    EXPECT_EQ(geometry.height, 391);
    // The caption carries no application name; the title is the window class.
    EXPECT_EQ(x_->Name(window_), kWindowCaption);
    EXPECT_EQ(x_->WindowClass(window_),
              (std::vector<std::string>{"vr52-reader", kApplicationTitle}));

    TypeAddress("1");
    Click(kReadButton);
    EXPECT_EQ(ReadFields(), test::kWorkedTexts);

    std::filesystem::create_directories(VR52_ARTIFACT_DIR);
    const std::string shot = std::string(VR52_ARTIFACT_DIR) + "/window-after-read.png";
    EXPECT_EQ(test::RunOnDisplay(server_->Display(),
                                 {"import", "-window", std::to_string(window_), shot}),
              0);
    EXPECT_TRUE(std::filesystem::exists(shot));

    EXPECT_EQ(CloseReader(), std::optional<int>(0));
}

TEST_F(ReaderWindowTest, AComPortAssignedByVr52PortsWhileTheWindowRunsReadsWithoutEnvironment) {
    StartSim({});
    const std::vector<std::string> configuration = {
        "XDG_CONFIG_HOME=" + (dir_ / "config").string(),
        "XDG_CONFIG_DIRS=" + (dir_ / "system-config").string()};
    const std::vector<std::string> comVariables = {"VR52_COM1", "VR52_COM2", "VR52_COM3",
                                                   "VR52_COM4"};
    StartReaderWith(ChildOptions().With(configuration).Without(comVariables));
    TypeAddress("1");
    Click(kCom2);

    // Assigned after the start: the window looks the port up at each press of the button.
    const test::Finished assign =
        test::RunToEnd({VR52_EXECUTABLE, "ports", "--assign", "2", link_},
                       ChildOptions().With(configuration).Without(comVariables).InheritInput());
    ASSERT_EQ(assign.status, 0) << assign.err;
    EXPECT_EQ(assign.out.rfind("COM-2: " + link_ + " (user file ", 0), 0u) << assign.out;

    Click(kReadButton);
    EXPECT_EQ(ReadFields(), test::kWorkedTexts);
    EXPECT_EQ(CloseReader(), std::optional<int>(0));
}

// Ports assigned to gateways in the user's file: COM-2 to one in transparent mode (tcp://),
// COM-3 to a Modbus TCP one (modbus-tcp://), COM-4 to an echoing adapter. The window reads the
// worked example through each with its own texts; a gateway that refuses the connection is an
// opening error with the window's own text.
TEST_F(ReaderWindowTest, PortsAssignedToGatewaysAndAnEchoingAdapterRead) {
    const SimProcess transparent({"--tcp", "127.0.0.1:0"});
    const SimProcess modbusTcp({"--modbus-tcp", "127.0.0.1:0"});
    StartSim({"--echo"});
    std::filesystem::create_directories(dir_ / "config" / "vr52");
    std::ofstream(dir_ / "config" / "vr52" / "ports.ini")
        << "[ports]\nCOM2=" << transparent.DevicePath() << "\nCOM3=" << modbusTcp.DevicePath()
        << "\nCOM4=" << link_ << ",echo\n";
    StartReaderWith(ChildOptions()
                        .With({"XDG_CONFIG_HOME=" + (dir_ / "config").string(),
                               "XDG_CONFIG_DIRS=" + (dir_ / "system-config").string()})
                        .Without({"VR52_COM1", "VR52_COM2", "VR52_COM3", "VR52_COM4"}));
    TypeAddress("1");
    for (const Spot port : {kCom2, kCom3, kCom4}) {
        Click(port);
        Click(kReadButton);
        EXPECT_EQ(ReadFields(), test::kWorkedTexts);
        // Cleared, so that the next read must fill them again.
        for (const Spot field : kFields) {
            Click(field);
            Xdo({"key", "ctrl+a", "BackSpace"});
        }
    }
    EXPECT_TRUE(transparent.WaitForLog("request 01 03 01 04 00 0A 85 F0")) << transparent.Log();
    EXPECT_TRUE(modbusTcp.WaitForLog("request ")) << modbusTcp.Log();
    EXPECT_TRUE(sim_->WaitForLog("echoed 01 03 01 04 00 0A 85 F0")) << sim_->Log();

    // Nothing listens there any more: the gateway's port is closed.
    const std::string refused = transparent.DevicePath();
    std::ofstream(dir_ / "config" / "vr52" / "ports.ini") << "[ports]\nCOM2=" << refused << "\n";
    const_cast<SimProcess&>(transparent).Stop();
    Click(kCom2);
    Click(kReadButton);
    const BoxContent box = TakeBox("Return");
    EXPECT_EQ(box.title, kApplicationTitle);
    EXPECT_EQ(box.text, "ie_Open - device already open.");
    EXPECT_EQ(CloseReader(), std::optional<int>(0));
}

TEST_F(ReaderWindowTest, ErrorsAndMessagesAreShownInBoxesAndTheWindowReadsOnAfterThem) {
    StartSim({});
    StartReader();

    // An address that is no integer: the error box, dismissed with Enter.
    TypeAddress("abc");
    Click(kReadButton);
    const BoxContent error = TakeBox("Return");
    EXPECT_EQ(error.title, kApplicationTitle);
    EXPECT_EQ(error.text, "'abc' is not a valid integer value.");
    EXPECT_EQ(error.buttons, "OK");

    // A device whose replies fail their check: the message box, dismissed with Esc.
    StartSim({"--bad-crc"});
    TypeAddress("1");
    Click(kReadButton);
    const BoxContent message = TakeBox("Escape");
    EXPECT_EQ(message.title, kApplicationTitle);
    EXPECT_EQ(message.text, "Упс. Не то что-то считалось");
    EXPECT_EQ(message.buttons, "OK");

    // An honest device again, with other values: the next read fills the fields. Expected
    // texts by the number rules: 0.0625 rounds half away from zero, 1234.5 and 0.5 are exact.
    StartSim({"--time", "1234:5", "--volume", "-5", "--flow", "0.0625", "--temperature", "-12.5",
              "--pressure", "0.5", "--frequency", "1234.5"});
    Click(kReadButton);
    EXPECT_EQ(ReadFields(), (FieldTexts{"1234:5", "-5", "0.063", "-12.5", "0.500", "1234.500"}));

    EXPECT_EQ(CloseReader(), std::optional<int>(0));
}

// When the user asks the window to close while a read runs. The device stays silent, so the
// read ends with its message box while it still holds the port.
enum class ReadMoment { Idle, WhileWaitingForTheReply, WhileTheBoxIsUp };

void PrintTo(ReadMoment moment, std::ostream* out) {
    switch (moment) {
        case ReadMoment::Idle:
            *out << "Idle";
            break;
        case ReadMoment::WhileWaitingForTheReply:
            *out << "WhileWaitingForTheReply";
            break;
        case ReadMoment::WhileTheBoxIsUp:
            *out << "WhileTheBoxIsUp";
            break;
    }
}

const std::string kNoReplyText = "Прибор не ответил (получено байт: 0 из 25)";

class CloseDuringReadTest : public ReaderWindowTest,
                            public ::testing::WithParamInterface<ReadMoment> {};

TEST_P(CloseDuringReadTest, TakesEffectOnceTheReadAndItsBoxAreDone) {
    StartSim({"--silent"});
    StartReader();
    TypeAddress("1");
    const std::size_t logAt = sim_->LogSize();
    Click(kReadButton);
    // The request has reached the device: the read waits for the reply now, or, on a machine
    // slow enough, already shows its box. Either is a moment of the read.
    ASSERT_TRUE(sim_->WaitForLog("request ", logAt, kBound));
    if (GetParam() == ReadMoment::WhileTheBoxIsUp) {
        ASSERT_NE(x_->WaitForWindow(kApplicationTitle, kBound), 0u);
    }
    x_->Close(window_);

    const BoxContent box = TakeBox("Return");
    EXPECT_EQ(box.text, kNoReplyText);
    EXPECT_TRUE(x_->WaitUntilGone(window_, kBound)) << "the window stayed open";
    EXPECT_EQ(ReaderExit(), std::optional<int>(0));
    EXPECT_TRUE(sim_->WaitForLog("line closed", logAt, kBound));
}

INSTANTIATE_TEST_SUITE_P(Moments, CloseDuringReadTest,
                         ::testing::Values(ReadMoment::WhileWaitingForTheReply,
                                           ReadMoment::WhileTheBoxIsUp),
                         [](const ::testing::TestParamInfo<ReadMoment>& row) {
                             return ::testing::PrintToString(row.param);
                         });

// SIGTERM, SIGINT and SIGHUP end the program the clean way at any moment: exit code 0, the
// port closed and its lock file gone, any box ended.
class StopSignalTest : public ReaderWindowTest,
                       public ::testing::WithParamInterface<std::tuple<int, ReadMoment>> {};

TEST_P(StopSignalTest, EndsTheProgramWithThePortClosedAndNoLockLeft) {
    const auto [signal, moment] = GetParam();
    StartSim({"--silent"});
    StartReader();
    const std::size_t logAt = sim_->LogSize();
    if (moment != ReadMoment::Idle) {
        TypeAddress("1");
        Click(kReadButton);
        ASSERT_TRUE(sim_->WaitForLog("request ", logAt, kBound));
    }
    if (moment == ReadMoment::WhileTheBoxIsUp) {
        ASSERT_NE(x_->WaitForWindow(kApplicationTitle, kBound), 0u);
        // The read still holds the port while its box is up.
        EXPECT_FALSE(LockFilesHeldBy(reader_->Pid()).empty());
    }
    const pid_t pid = reader_->Pid();
    ASSERT_EQ(kill(pid, signal), 0);

    EXPECT_EQ(ReaderExit(), std::optional<int>(0));
    EXPECT_EQ(LockFilesHeldBy(pid), std::vector<std::string>{});
    if (moment != ReadMoment::Idle) {
        EXPECT_TRUE(sim_->WaitForLog("line closed", logAt, kBound));
    }
}

INSTANTIATE_TEST_SUITE_P(SignalsAndMoments, StopSignalTest,
                         ::testing::Combine(::testing::Values(SIGTERM, SIGINT, SIGHUP),
                                            ::testing::Values(ReadMoment::Idle,
                                                              ReadMoment::WhileWaitingForTheReply,
                                                              ReadMoment::WhileTheBoxIsUp)),
                         [](const ::testing::TestParamInfo<std::tuple<int, ReadMoment>>& row) {
                             return std::string(sigabbrev_np(std::get<0>(row.param))) +
                                    ::testing::PrintToString(std::get<1>(row.param));
                         });

// Runs the program to its end in `environment`; its exit status (std::nullopt when it did not
// end within the bound) and its standard error.
struct ProgramRun {
    std::optional<int> status;
    std::string err;
};

ProgramRun RunReaderToEnd(const ChildOptions& environment) {
    ChildOptions options = environment;
    ChildProcess reader({VR52_READER_EXECUTABLE}, options.InheritInput().InheritOutput());
    ProgramRun run;
    run.status = reader.WaitFor(kBound);
    if (!run.status) reader.Kill();
    run.err = reader.ErrorText();
    return run;
}

// A display number with no server behind it, held for as long as this program runs: its lock
// file, made as an X server makes it, keeps every server (another test run's Xvfb -displayfd
// too) from taking the number; the pid in it lets one take over once this program is gone.
class HeldDisplayNumber {
  public:
    HeldDisplayNumber() {
        for (int number = 5000; number < 6000; ++number) {
            const std::string lock = "/tmp/.X" + std::to_string(number) + "-lock";
            const int fd = ::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0444);
            if (fd < 0) continue;
            const std::string pid = std::to_string(::getpid());
            const std::string text =
                std::string(10 - std::min<std::size_t>(pid.size(), 10), ' ') + pid + "\n";
            const bool written =
                ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
            ::close(fd);
            if (written && !std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number))) {
                lock_ = lock;
                // Appended, not ":" + std::to_string(...): GCC 12 at -O3 warns falsely
                // (-Wrestrict) there.
                display_ = ":";
                display_ += std::to_string(number);
                return;
            }
            ::unlink(lock.c_str());
        }
        throw std::runtime_error("no free X display number from 5000 to 5999");
    }
    ~HeldDisplayNumber() { ::unlink(lock_.c_str()); }
    HeldDisplayNumber(const HeldDisplayNumber&) = delete;
    HeldDisplayNumber& operator=(const HeldDisplayNumber&) = delete;

    const std::string& Display() const { return display_; }

  private:
    std::string lock_;
    std::string display_;
};

std::string UnusedDisplay() {
    static const HeldDisplayNumber held;
    return held.Display();
}

struct NoWindowCase {
    const char* name;
    std::vector<std::string> set;
    std::vector<std::string> removed;
    const char* said;
};

void PrintTo(const NoWindowCase& c, std::ostream* out) {
    *out << c.name;
}

class ReaderWithoutWindowTest : public ::testing::TestWithParam<NoWindowCase> {};

TEST_P(ReaderWithoutWindowTest, SaysSoOnStandardErrorAndExitsWithZero) {
    const ProgramRun run =
        RunReaderToEnd(ChildOptions().With(GetParam().set).Without(GetParam().removed));
    ASSERT_TRUE(run.status.has_value()) << "the program did not end";
    EXPECT_EQ(*run.status, 0) << run.err;
    EXPECT_NE(run.err.find("vr52-reader: cannot open the window: "), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(GetParam().said), std::string::npos) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Environments, ReaderWithoutWindowTest,
    ::testing::Values(NoWindowCase{"NoDisplay",
                                   {},
                                   {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                   "no display"},
                      NoWindowCase{"UnreachableDisplay",
                                   {"DISPLAY=" + UnusedDisplay()},
                                   {"WAYLAND_DISPLAY", "QT_QPA_PLATFORM"},
                                   "the display cannot be reached (could not connect to display :"},
                      NoWindowCase{"UnknownPlatform",
                                   {"QT_QPA_PLATFORM=bogus"},
                                   {},
                                   "the platform plugin \"bogus\" is not available"}),
    [](const ::testing::TestParamInfo<NoWindowCase>& row) { return row.param.name; });

// Tests that end or change their X server: each gets one of its own.
class OwnDisplayTest : public ReaderWindowTest {
  protected:
    void SetUp() override {
        server_ = std::make_unique<XServer>();
        ReaderWindowTest::SetUp();
    }

    // Ends the X server as a crash or a closed session would, under the running program.
    static void EndServer() { ASSERT_EQ(kill(server_->Pid(), SIGTERM), 0); }
};

// Whether the process `pid` ignores `signal`, from its SigIgn mask in /proc.
bool IgnoresSignal(pid_t pid, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("SigIgn:")) {
            return ((std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1u) != 0;
        }
    }
    return false;
}

// The display goes away at any moment: the program still ends with exit code 0, the port
// closed and its lock file gone.
class DisplayLossTest : public OwnDisplayTest, public ::testing::WithParamInterface<ReadMoment> {};

TEST_P(DisplayLossTest, EndsTheProgramWithZeroThePortClosedAndNoLockLeft) {
    const ReadMoment moment = GetParam();
    StartSim({"--silent"});
    StartReader();
    const std::size_t logAt = sim_->LogSize();
    if (moment != ReadMoment::Idle) {
        TypeAddress("1");
        Click(kReadButton);
        ASSERT_TRUE(sim_->WaitForLog("request ", logAt, kBound));
    }
    const pid_t pid = reader_->Pid();
    if (moment == ReadMoment::WhileTheBoxIsUp) {
        ASSERT_NE(x_->WaitForWindow(kApplicationTitle, kBound), 0u);
        EXPECT_FALSE(LockFilesHeldBy(pid).empty());
    }
    // A write to the lost display's socket must fail with EPIPE, which Qt reports, rather than
    // kill the program by SIGPIPE (status 141) with the port still locked.
    EXPECT_TRUE(IgnoresSignal(pid, SIGPIPE));
    EndServer();

    EXPECT_EQ(ReaderExit(), std::optional<int>(0));
    EXPECT_EQ(LockFilesHeldBy(pid), std::vector<std::string>{});
    if (moment != ReadMoment::Idle) {
        EXPECT_TRUE(sim_->WaitForLog("line closed", logAt, kBound));
    }
}

INSTANTIATE_TEST_SUITE_P(Moments, DisplayLossTest,
                         ::testing::Values(ReadMoment::Idle, ReadMoment::WhileWaitingForTheReply,
                                           ReadMoment::WhileTheBoxIsUp),
                         [](const ::testing::TestParamInfo<ReadMoment>& row) {
                             return ::testing::PrintToString(row.param);
                         });

// A picture of a window, as ImageMagick's import writes it in binary PPM of 8 bits a colour.
class Picture {
  public:
    explicit Picture(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        std::string magic;
        int maximum = 0;
        file >> magic >> width_ >> height_ >> maximum;
        file.get();
        if (magic != "P6" || maximum != 255 || width_ <= 0 || height_ <= 0) return;
        pixels_.resize(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_) * 3);
        file.read(pixels_.data(), static_cast<std::streamsize>(pixels_.size()));
        if (!file) pixels_.clear();
    }

    bool Valid() const { return !pixels_.empty(); }

    // The colour at x, y as 0xRRGGBB; -1 outside the picture.
    long At(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return -1;
        const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 3;
        return (static_cast<unsigned char>(pixels_[at]) << 16) |
               (static_cast<unsigned char>(pixels_[at + 1]) << 8) |
               static_cast<unsigned char>(pixels_[at + 2]);
    }

    // The bounds of the area of one colour that holds x, y: the inside of an edit box.
    test::WindowGeometry AreaAround(int x, int y) const {
        const long colour = At(x, y);
        int left = x;
        int right = x;
        int top = y;
        int bottom = y;
        while (At(left - 1, y) == colour) --left;
        while (At(right + 1, y) == colour) ++right;
        while (At(x, top - 1) == colour) --top;
        while (At(x, bottom + 1) == colour) ++bottom;
        return {left, top, right - left + 1, bottom - top + 1};
    }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<char> pixels_;
};

// The window on a screen of another density: Qt's own scaling would make it 1.5 times larger
// at 144 dpi. The outer size stays; the font grows by the density, the controls by the font's
// text height (Liberation Sans: 15 pixels at 13 px, 17 at 16 px, 22 at 20 px), as the window's
// own tests work out. The system's font density is Xft.dpi, as desktops set it.
struct DensityRow {
    int dpi;
    test::WindowGeometry address;  // txNumPrib in the client area
};

void PrintTo(const DensityRow& row, std::ostream* out) {
    *out << row.dpi << " dpi";
}

class WindowDensityTest : public OwnDisplayTest,
                          public ::testing::WithParamInterface<DensityRow> {};

TEST_P(WindowDensityTest, KeepsTheOuterSizeAndScalesTheControlsByTheTextHeight) {
    const DensityRow& row = GetParam();
    ASSERT_EQ(
        test::RunOnDisplay(server_->Display(),
                           {"xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set",
                            "RESOURCE_MANAGER", "Xft.dpi:\t" + std::to_string(row.dpi) + "\n"}),
        0);
    StartSim({});
    StartReader();

    const test::WindowGeometry outer = x_->Geometry(window_);
    EXPECT_EQ(outer.left, 343);
    EXPECT_EQ(outer.top, 188);
    EXPECT_EQ(outer.width, 338);
    EXPECT_EQ(outer.height, 391);

    const std::string shot = (dir_ / "window.ppm").string();
    ASSERT_EQ(test::RunOnDisplay(server_->Display(), {"import", "-window", std::to_string(window_),
                                                      "-depth", "8", "ppm:" + shot}),
              0);
    const Picture picture(shot);
    ASSERT_TRUE(picture.Valid());
    // The white inside of the address box, within its frame of a pixel or two.
    const test::WindowGeometry expected = row.address;
    const test::WindowGeometry inside =
        picture.AreaAround(expected.left + expected.width / 2, expected.top + expected.height / 2);
    EXPECT_EQ(picture.At(expected.left + expected.width / 2, expected.top + expected.height / 2),
              0xFFFFFF);
    const int frame = 3;
    EXPECT_NEAR(inside.left, expected.left + 1, frame - 1);
    EXPECT_NEAR(inside.top, expected.top + 1, frame - 1);
    EXPECT_NEAR(inside.left + inside.width, expected.left + expected.width - 1, frame - 1);
    EXPECT_NEAR(inside.top + inside.height, expected.top + expected.height - 1, frame - 1);

    // And the box is where a user clicks it: what is typed there is read back from it.
    const Spot address{expected.left + expected.width / 2, expected.top + expected.height / 2};
    Click(address);
    Xdo({"type", "12"});
    EXPECT_EQ(x_->CopiedText(
                  [&] {
                      Click(address);
                      Xdo({"key", "ctrl+a", "ctrl+c"});
                  },
                  kBound),
              "12");
    EXPECT_EQ(CloseReader(), std::optional<int>(0));
}

INSTANTIATE_TEST_SUITE_P(Screens, WindowDensityTest,
                         ::testing::Values(DensityRow{96, {24, 184, 65, 24}},
                                           DensityRow{120, {27, 209, 74, 27}},
                                           DensityRow{144, {35, 270, 96, 35}}),
                         [](const ::testing::TestParamInfo<DensityRow>& row) {
                             return std::to_string(row.param.dpi) + "dpi";
                         });

}  // namespace
}  // namespace vr52::test
