#ifndef QUILLON_GUI_MAINPANEL_H
#define QUILLON_GUI_MAINPANEL_H

#include "gui/ComputerSettings.h"
#include "gui/DeviceLabel.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <wx/panel.h>

class DeviceEvents;
class DeviceMonitor;
class FactsLine;
class MediaFacts;
class wxBoxSizer;
class PrivatePasswordFile;
class wxButton;
class wxStaticText;
class wxFilePickerCtrl;
class wxListBox;
class wxRadioButton;
class wxUpdateUIEvent;

/// The main window's content: source choice (ISO file or CD/DVD drive) with
/// the facts of the chosen medium under it, target list, Refresh and
/// Install. Each list box is kept in step with its vector of device
/// identifiers: item i belongs to entry i.
class MainPanel : public wxPanel {
public:
    /// Builds, wires and fills the panel; `parent` must be the MainFrame,
    /// whose "Show all drive" toggle the first discovery reads. Raises the
    /// program error when that discovery fails.
    MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style);
    ~MainPanel() override;

    /// The can-install rule: a source (existing file in ISO mode, a selected
    /// drive otherwise) and a selected target. Reads controls only.
    bool canInstall() const;

    /// Re-evaluates Install after a list or picker change, and looks at a
    /// newly chosen source; a list-box deselection changes nothing.
    void onSelectionChanged(wxCommandEvent& event);
    /// Enables the picker or the drive list by the source mode, then Install.
    void onSourceModeChanged(wxCommandEvent& event);

    /// Refills both device lists from data/listUsb and data/listDvdDrive,
    /// keeping the selection of a device that is still listed. Raises the
    /// program error when a script cannot be run or fails.
    void refreshDevices();

    /// Starts the two listings of the first discovery now (USB sticks only,
    /// as the toggle starts unchecked), so they run while the windows are
    /// built; the next refresh reads them instead of starting its own.
    static void startFirstDiscovery();

    /// Refreshes the lists whenever `events` tell of a block device added or
    /// removed (never while an installation runs); null stops it. The
    /// constructor watches udev's news.
    void watchDevices(std::unique_ptr<DeviceEvents> events);
    /// Handler of the Refresh button: the lists, and the chosen drive's medium.
    void onRefresh(wxCommandEvent& event);
    /// Handler of the frame's "Show all drive" item.
    void onShowAllDrives(wxCommandEvent& event);
    /// Handler of the frame's checksum item: the chosen disk image's SHA-256.
    void onChecksum(wxCommandEvent& event);
    /// Enables the checksum item while a disk image is the source.
    void onChecksumUpdate(wxUpdateUIEvent& event);

    /// Handler of the frame's "Install on several sticks…" item: the choice
    /// of sticks (the target list's, those too small for the medium left
    /// out), then the single run's questions once (the set-up options, one
    /// erase question naming every stick), one run of the installer through
    /// gksudo over all of them, each stick's progress, and each one's result.
    void onInstallSeveral(wxCommandEvent& event);
    /// Enables that item once the chosen source is known to be a medium
    /// that can be written and a stick is listed.
    void onInstallSeveralUpdate(wxUpdateUIEvent& event);

    /// Handler of Install. With the facts of the chosen medium (waited for,
    /// the window going on, when they are not in yet) it refuses a medium
    /// that is not Windows or a target too small, saying why; then offers
    /// the set-up options (Windows 11), asks whether the target may be
    /// erased (nothing runs unless the answer is Erase), runs the installer
    /// through gksudo, shows its progress, then the result. Ends the process
    /// with status 1 when the user confirms cancelling.
    void runInstallation(wxCommandEvent& event);

private:
    friend struct MainPanelProbe; // the tests' window onto the lists

    /// The size of a listed device, as the kernel gives it through its
    /// identifier (BlockDeviceSize::of). The tests keep the machine's own
    /// disks out of their lists with another.
    static std::optional<std::uint64_t> (*deviceSize)(const std::string& identifier);

    /// The chosen source as the installer takes it, or "" when none is.
    std::string chosenSource() const;
    /// Has the installer look at the chosen source, unless it already does
    /// (or has); `again` looks anew.
    void lookAtSource(bool again = false);
    /// The facts of the chosen source came in.
    void onFactsIn();
    /// Says why the medium cannot go onto the target, if it cannot.
    bool mediumFits(const MediaFacts& facts, std::size_t target);
    /// Says that the medium is not Windows, if it is not.
    bool isWindowsMedium(const MediaFacts& facts);
    /// The command line that runs the installer as root over `targets`.
    static std::string installerCommand(const std::string& source, const std::vector<std::string>& targets,
                                        const std::string& setupWords);
    /// The several-sticks run from the choice of sticks to the result box.
    void installSeveral(const std::string& source, const MediaFacts& medium);
    /// For Windows 11 media, the set-up options dialog, filled from this
    /// computer: `words` gets the installer arguments chosen, `passwordFile`
    /// the file that hands over the account's password (kept for the run);
    /// false on Cancel.
    bool chooseSetupOptions(const MediaFacts& facts, std::string& words,
                            std::unique_ptr<PrivatePasswordFile>& passwordFile);
    /// How a run ended: the installer's exit code and its text lines.
    struct Outcome {
        long code;
        wxString log;
    };
    /// Asks whether the target (`targetLabel` as listed) may be erased, and
    /// on Erase runs the installer with its progress; nothing on Cancel.
    std::optional<Outcome> install(const std::string& source, const std::string& target, const std::string& setupWords,
                                   const wxString& targetLabel, bool internalDisk);

    /// Fills the lists' rows from the labels, in the user's language, each
    /// whole (shortened in its name's middle only where the screen is too
    /// narrow), and makes the window as wide as they need.
    void showLabels();
    /// Enables Install by the can-install rule; enabled, it is the default button.
    void enableInstall();
    /// Enter presses Install, unless a button has the focus.
    void onKey(wxKeyEvent& event);
    /// Puts the facts line under the source of the mode.
    void placeFacts(bool isoMode);

    /// A device came or went: refresh now, or after the installation.
    void onDevicesChanged();
    /// Shows each list, or its hint in its place when it is empty.
    void showHints();

    wxListBox* dvdList = nullptr;
    wxListBox* targetList = nullptr;
    std::vector<std::string> dvdDevices;
    std::vector<std::string> usbDevices;
    wxFilePickerCtrl* isoPicker = nullptr;
    wxButton* installButton = nullptr;
    wxButton* refreshButton = nullptr;
    wxRadioButton* isoRadio = nullptr;
    wxRadioButton* dvdRadio = nullptr;
    wxStaticText* targetHint = nullptr;
    wxStaticText* dvdHint = nullptr;
    FactsLine* facts = nullptr;
    wxBoxSizer* layout = nullptr;
    wxBoxSizer* factsRow = nullptr;
    /// The listing's labels, and each target's size from the kernel.
    std::vector<DeviceLabel> usbLabels;
    std::vector<std::optional<std::uint64_t>> usbSizes;
    std::vector<DeviceLabel> dvdLabels;
    /// The rows were filled since the last refresh, for this size needed.
    bool labelsStale = true;
    std::optional<std::uint64_t> labelledNeed;
    wxSize smallestList;
    std::unique_ptr<DeviceMonitor> monitor;
    ComputerSettings::Sources computerSources; ///< where this computer's regional settings are read
    bool installing = false;
    bool changedWhileInstalling = false;
    /// Install was pressed before the facts were in.
    bool installWhenInspected = false;
};

#endif
