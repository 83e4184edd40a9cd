#ifndef QUILLON_TESTS_GUI_GUITEST_H
#define QUILLON_TESTS_GUI_GUITEST_H

// Shared helpers of the GUI tests: modal boxes are checked through GoogleTest
// (a toolkit assert box would wait forever under Xvfb), a data directory with
// stand-in listing scripts, and a probe into the panel's private members.

#include <gtest/gtest.h>

#include <wx/modalhook.h>
#include <wx/msgdlg.h>

/// Reports unexpected or missing modal dialogs as test failures.
class GTestModalHook;
#define wxTEST_DIALOG_HOOK_CLASS GTestModalHook
#include <wx/testing.h>

class GTestModalHook : public wxTestingModalHook {
public:
    using wxTestingModalHook::wxTestingModalHook;

protected:
    void ReportFailure(const wxString& msg) override { ADD_FAILURE() << msg.utf8_string(); }
};

#include "TempDir.h"
#include "process/DeviceEvents.h"
#include "gui/ConfirmErase.h"
#include "gui/FactsLine.h"
#include "gui/MainFrame.h"
#include "gui/MainPanel.h"

#include "ExpectMessage.h"

#include <functional>
#include <string>
#include <vector>
#include <wx/button.h>
#include <wx/filepicker.h>
#include <wx/listbox.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/translation.h>

/// Reads the panel's private state; declared a friend by MainPanel.
/// The test catalog "xx" for the scope (its words are made up, so each
/// text shows where it came from); no catalog outside it.
class TestLanguage {
public:
    TestLanguage()
    {
        auto* translations = new wxTranslations;
        wxTranslations::Set(translations);
        wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QUILLON_TEST_LOCALE_DIR);
        translations->SetLanguage("xx");
        loaded = translations->AddCatalog("trad");
    }
    ~TestLanguage() { wxTranslations::Set(nullptr); }
    bool loaded = false;
};

struct MainPanelProbe {
    explicit MainPanelProbe(MainPanel* panel) : panel(panel) {}
    MainPanel* panel;

    wxListBox* dvdList() const { return panel->dvdList; }
    wxListBox* targetList() const { return panel->targetList; }
    const std::vector<std::string>& dvdDevices() const { return panel->dvdDevices; }
    const std::vector<std::string>& usbDevices() const { return panel->usbDevices; }
    wxFilePickerCtrl* isoPicker() const { return panel->isoPicker; }
    wxButton* installButton() const { return panel->installButton; }
    wxButton* refreshButton() const { return panel->refreshButton; }
    wxRadioButton* isoRadio() const { return panel->isoRadio; }
    wxRadioButton* dvdRadio() const { return panel->dvdRadio; }
    wxStaticText* targetHint() const { return panel->targetHint; }
    wxStaticText* dvdHint() const { return panel->dvdHint; }
    FactsLine* facts() const { return panel->facts; }
    /// Whether the facts of the chosen source are in (none chosen: true).
    bool factsIn() const
    {
        const std::string source = panel->chosenSource();
        return source.empty() || panel->facts->factsOf(source) != nullptr;
    }
    /// Processes events until the facts of the chosen source are in.
    bool waitForFacts() const;
    /// Sizes from the kernel for loop devices alone (the tests' own), so that
    /// the machine's disks named in the tests' lists leave their labels alone.
    static void sizesOfLoopDevicesOnly();
    /// Sizes from the kernel for every listed device, as the program has them.
    static void kernelSizes();
    /// Sizes from `size` instead.
    static void sizesFrom(std::optional<std::uint64_t> (*size)(const std::string& identifier));
    ComputerSettings::Sources& computerSources() const { return panel->computerSources; }
};

/// A working directory holding data/ with the two images and stand-in listing
/// scripts; the program's locator looks there first.
class DataDir;

/// The stand-ins' calls with each refresh's two listings in name order: a
/// refresh starts both at once, so either may record first.
std::vector<std::string> callsPerRefresh(const DataDir& data);

class DataDir {
public:
    /// `subdir`, when given, is made inside the temporary directory and used
    /// as the working directory instead (to test odd characters in paths).
    explicit DataDir(const std::string& subdir = std::string());
    /// Makes data/<name> a stand-in that records its arguments, prints
    /// `output` byte for byte and ends with `status`.
    void listing(const std::string& name, const std::string& output, int status = 0) const;
    /// Writes data/<name> as a sh script with `body`.
    void script(const std::string& name, const std::string& body, bool executable = true) const;
    /// Removes a data file.
    void remove(const std::string& name) const;
    /// Lines the stand-ins recorded ("usb:<args>" / "dvd:<args>"), in call order.
    std::vector<std::string> calls() const;
    /// The working directory, which holds data/.
    const std::string& path() const { return root; }
    const TempDir& dir() const { return temp; }

private:
    TempDir temp;
    std::string root;
    ScopedCwd cwd;
};

/// The frame as the application builds it, destroyed at the end of the scope.
/// Its panel does not watch the machine's devices (other programs' loop
/// devices would refresh it at random); tests that want news give their own.
class FrameFixture {
public:
    FrameFixture();
    ~FrameFixture();
    MainFrame* frame;
    MainPanel* panel;
    MainPanelProbe probe;
};

/// Device news a test sends by hand: write "a" (a device added or removed)
/// or any other byte (news that changes nothing) to `send`.
class PipeEvents : public DeviceEvents {
public:
    PipeEvents();
    ~PipeEvents() override;
    int fd() const override { return ends[0]; }
    bool readChanges() override;
    /// The write end, which stays the test's.
    int send() const { return ends[1]; }
    /// Sends `news` at once.
    void tell(const std::string& news) const;

private:
    int ends[2];
};

/// Processes the toolkit's events until `done` holds or `seconds` passed;
/// returns whether it holds.
bool waitFor(const std::function<bool()>& done, int seconds = 20);

/// Answers the erase question (and only it: a plain message box in its
/// place fails the test) and records what it showed: wxID_OK is Erase.
class ExpectErase : public wxExpectModalBase<ConfirmErase, ExpectErase> {
public:
    explicit ExpectErase(int answer, SeenMessage* seen = nullptr) : answer(answer), seen(seen) {}

protected:
    int OnInvoked(ConfirmErase* dialog) const override
    {
        recordMessage(dialog, seen);
        return answer;
    }

private:
    int answer;
    SeenMessage* seen;
};

/// Selects item `index` (or wxNOT_FOUND to deselect) and sends the event a click would.
void selectItem(wxListBox* list, int index);
/// Selects the radio button and sends its event.
void selectRadio(wxRadioButton* radio);
/// Sets the picker's path and sends its change event.
void choosePath(wxFilePickerCtrl* picker, const wxString& path);

#endif
