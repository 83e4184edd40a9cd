/*
 * Builds the surroundings the GUI tests run in and plays the user's part. Shell scripts in a
 * temporary data directory answer the panel's device listings and append their arguments to one
 * file, which the tests read back. The real frame is opened after that directory exists. Device
 * sizes go through one static function pointer of MainPanel, set before the first test and shared
 * by every panel. The selection helpers change a control and send its event themselves, and
 * waitFor runs the event loop until the work this started is done.
 */
#include "GuiTest.h"

#include "process/BlockDeviceSize.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>
#include <wx/utils.h>
#include <fstream>
#include <sstream>
#include <wx/app.h>

namespace fs = std::filesystem;

namespace {

// A toolkit assertion would open a modal box and wait forever under Xvfb.
void failOnAssert(const wxString& file, int line, const wxString& func, const wxString& cond, const wxString& msg)
{
    ADD_FAILURE_AT(file.utf8_string().c_str(), line)
        << "toolkit assertion in " << func.utf8_string() << ": " << cond.utf8_string() << " " << msg.utf8_string();
}

/// Before the tests: an assertion fails the test it comes in, and only the tests' own
/// loop devices get their sizes from the kernel.
class TestSetUp : public testing::Environment {
public:
    void SetUp() override
    {
        wxSetAssertHandler(failOnAssert);
        MainPanelProbe::sizesOfLoopDevicesOnly();
    }
};

// GoogleTest owns the environment and deletes it. The pointer is there so that the registration
// runs as a static initialiser, before the tests start.
const testing::Environment* const testSetUp = testing::AddGlobalTestEnvironment(new TestSetUp);

} // namespace

// Relies on the declaration order temp, root, cwd: root comes from temp and cwd from root.
// Destruction runs backwards, so cwd ends while the directory still exists.
DataDir::DataDir(const std::string& subdir)
    : root(subdir.empty() ? temp.path() : temp.makeDir(subdir)), cwd(root)
{
    fs::create_directories(root + "/data");
    // The locator runs listing scripts only from folders nobody else may
    // write, whatever the umask.
    const fs::perms shared = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec;
    fs::permissions(root, shared, fs::perm_options::replace);
    fs::permissions(root + "/data", shared, fs::perm_options::replace);
    fs::copy_file(QUILLON_SOURCE_DIR "/data/icon.png", root + "/data/icon.png");
    fs::copy_file(QUILLON_SOURCE_DIR "/data/orrin-logo.png", root + "/data/orrin-logo.png");
    // Both listings start out empty and successful, so a frame can be opened at once; a test's own
    // listing() call overwrites them.
    listing("listUsb", "");
    listing("listDvdDrive", "");
}

void DataDir::listing(const std::string& name, const std::string& output, int status) const
{
    // The output lies in a file of its own and goes through cat, so quotes, $ and backticks in it
    // are not seen by the shell.
    std::ofstream(root + "/data/" + name + ".out", std::ios::binary) << output;
    // The stand-in finds its files from its own (resolved) path, so the
    // working directory it inherits does not matter.
    std::ostringstream body;
    // Each run appends one line such as "listUsb:<args>" to root/calls, one level above data/,
    // where calls() reads it.
    body << "here=$(dirname \"$0\")\n"
         << "printf '%s\\n' \"" << name << ":$*\" >> \"$here/../calls\"\n"
         << "cat \"$here/" << name << ".out\"\n"
         << "exit " << status << "\n";
    script(name, body.str());
}

void DataDir::script(const std::string& name, const std::string& body, bool executable) const
{
    const std::string file = root + "/data/" + name;
    // The temporary stream closes at the end of this statement, so the script is complete and no
    // longer open for writing before anyone runs it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "#!/bin/sh\n" << body;
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write,
                    fs::perm_options::replace);
}

void DataDir::remove(const std::string& name) const
{
    fs::remove(root + "/" + name);
}

std::vector<std::string> DataDir::calls() const
{
    // With no call recorded yet the file is missing, and the result is simply empty.
    std::vector<std::string> lines;
    std::ifstream in(root + "/calls");
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::vector<std::string> callsPerRefresh(const DataDir& data)
{
    std::vector<std::string> calls = data.calls();
    // Sorts within pairs and keeps the pairs in order. Of five calls, 0 with 1 and 2 with 3 are
    // sorted, and the odd fifth stays where it is.
    for (std::size_t i = 0; i + 1 < calls.size(); i += 2)
        std::sort(calls.begin() + long(i), calls.begin() + long(i) + 2);
    return calls;
}

FrameFixture::FrameFixture()
    : frame(new MainFrame("Quillon", wxDefaultPosition, wxSize(400, 500), wxDEFAULT_FRAME_STYLE)),
      panel(dynamic_cast<MainPanel*>(frame->GetChildren().GetFirst()->GetData())), probe(panel)
{
    panel->watchDevices(nullptr);
    frame->Show();
}

FrameFixture::~FrameFixture()
{
    // Deleted directly because Destroy() on a top-level window waits for idle time, and the frame
    // would outlive the scope.
    delete frame;
}

PipeEvents::PipeEvents()
{
    // Non-blocking, so that readChanges() ends on an empty pipe instead of hanging there.
    if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0)
        ADD_FAILURE() << "pipe2 failed";
}

PipeEvents::~PipeEvents()
{
    close(ends[0]);
    close(ends[1]);
}

bool PipeEvents::readChanges()
{
    bool changed = false;
    char buffer[64];
    // Reads the pipe empty even after an 'a' was found; bytes left behind would announce the same
    // news again.
    for (ssize_t n; (n = read(ends[0], buffer, sizeof buffer)) > 0;)
        changed = changed || std::memchr(buffer, 'a', static_cast<std::size_t>(n)) != nullptr;
    return changed;
}

void PipeEvents::tell(const std::string& news) const
{
    ASSERT_EQ(write(ends[1], news.data(), news.size()), static_cast<ssize_t>(news.size()));
}

void MainPanelProbe::sizesOfLoopDevicesOnly()
{
    MainPanel::deviceSize = [](const std::string& identifier) -> std::optional<std::uint64_t> {
        // rfind with position 0 is a test for the prefix.
        if (identifier.rfind("/dev/loop", 0) != 0)
            return std::nullopt;
        return BlockDeviceSize::of(identifier);
    };
}

void MainPanelProbe::kernelSizes()
{
    MainPanel::deviceSize = &BlockDeviceSize::of;
}

void MainPanelProbe::sizesFrom(std::optional<std::uint64_t> (*size)(const std::string& identifier))
{
    MainPanel::deviceSize = size;
}

bool MainPanelProbe::waitForFacts() const
{
    return waitFor([this] { return factsIn(); });
}

bool waitFor(const std::function<bool()>& done, int seconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    // The condition is checked first, so one that already holds returns without processing any
    // event.
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        wxYield();
        wxMilliSleep(10);
    }
    return true;
}

void selectItem(wxListBox* list, int index)
{
    const bool selecting = index != wxNOT_FOUND;
    if (selecting)
        list->SetSelection(index);
    else
        list->SetSelection(wxNOT_FOUND);
    // SetSelection sends no event of its own, so the panel would not notice. ProcessEvent runs the
    // handlers before it returns.
    wxCommandEvent event(wxEVT_COMMAND_LISTBOX_SELECTED, list->GetId());
    event.SetEventObject(list);
    event.SetInt(index);
    // wxCommandEvent::IsSelection() reads this value: 1 for a selection, 0 for a deselection.
    event.SetExtraLong(selecting ? 1 : 0);
    list->GetEventHandler()->ProcessEvent(event);
}

void selectRadio(wxRadioButton* radio)
{
    radio->SetValue(true);
    wxCommandEvent event(wxEVT_COMMAND_RADIOBUTTON_SELECTED, radio->GetId());
    event.SetEventObject(radio);
    event.SetInt(1);
    radio->GetEventHandler()->ProcessEvent(event);
}

void choosePath(wxFilePickerCtrl* picker, const wxString& path)
{
    // As with the list, setting the path from code sends no change event; the next lines do.
    picker->SetPath(path);
    wxFileDirPickerEvent event(wxEVT_COMMAND_FILEPICKER_CHANGED, picker, picker->GetId(), path);
    picker->GetEventHandler()->ProcessEvent(event);
}
