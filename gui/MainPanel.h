#ifndef QUILLON_GUI_MAINPANEL_H
#define QUILLON_GUI_MAINPANEL_H

#include "gui/ComputerSettings.h"

#include <memory>
#include <string>
#include <vector>
#include <wx/panel.h>

class DeviceEvents;
class DeviceMonitor;
class PrivatePasswordFile;
class wxButton;
class wxStaticText;
class wxFilePickerCtrl;
class wxListBox;
class wxRadioButton;

/// The main window's content: source choice (ISO file or CD/DVD drive),
/// target list, Refresh and Install. Each list box is kept in step with its
/// vector of device identifiers: item i belongs to entry i.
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

    /// Re-evaluates Install after a list or picker change; a list-box
    /// deselection changes nothing.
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
    /// Handler of the Refresh button.
    void onRefresh(wxCommandEvent& event);
    /// Handler of the frame's "Show all drive" item.
    void onShowAllDrives(wxCommandEvent& event);

    /// Handler of Install: asks whether the selected target may be erased
    /// (nothing runs unless the answer is Yes), then runs the installer
    /// through gksudo, shows its progress, then the result. Ends the process with status 1 when the
    /// user confirms cancelling.
    void runInstallation(wxCommandEvent& event);

private:
    friend struct MainPanelProbe; // the tests' window onto the lists
    /// For Windows 11 media (asked of `quillon --inspect`), the set-up options
    /// dialog, filled from this computer: `words` gets the installer arguments
    /// chosen, `passwordFile` the file that hands over the account's password
    /// (kept for the run); false on Cancel.
    bool chooseSetupOptions(const std::string& source, std::string& words,
                            std::unique_ptr<PrivatePasswordFile>& passwordFile);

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
    std::unique_ptr<DeviceMonitor> monitor;
    ComputerSettings::Sources computerSources; ///< where this computer's regional settings are read
    bool installing = false;
    bool changedWhileInstalling = false;
};

#endif
