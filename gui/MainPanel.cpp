#include "gui/MainPanel.h"

#include "app/MyException.h"
#include "app/locateDataFile.h"
#include "app/shellQuote.h"
#include "app/stringConversions.h"
#include "gui/ConfirmErase.h"
#include "gui/DeviceMonitor.h"
#include "gui/FailureReport.h"
#include "gui/InstallProgress.h"
#include "gui/MainFrame.h"
#include "gui/PrivatePasswordFile.h"
#include "gui/RegionNames.h"
#include "gui/SetupOptionsDialog.h"
#include "process/ListedDevice.h"
#include "process/MediaFacts.h"
#include "process/UdevEvents.h"
#include "process/processManager.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filepicker.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/settings.h>

#include <exception>
#include <memory>

namespace {

/// `"$(readlink -f '<path>')" [all] 2>&1`: the shell resolves the script's
/// canonical path itself; the double quotes keep a path with blanks one word.
std::string listingCommand(const wxString& located, bool all)
{
    std::string command = "\"$(readlink -f " + shellQuote(toUtf8(located)) + ")\"";
    if (all)
        command += " all";
    command += " 2>&1";
    return command;
}

/// A listing whose script runs from the moment this is made; the pipe is
/// read later. An error in opening the pipe is kept and raised on reading,
/// so each list meets its failures in its own turn.
class Listing {
public:
    explicit Listing(const std::string& command)
    {
        try {
            process = std::make_unique<ProcessManager>(command);
        } catch (...) {
            openFailure = std::current_exception();
        }
    }

    /// Appends the identifier/label pairs to `devices` and `list`. When the
    /// script fails, both are emptied and the program error is raised with
    /// `failure` followed by every line read where an identifier was expected.
    void read(std::vector<std::string>& devices, wxListBox* list, const std::string& failure)
    {
        if (openFailure)
            std::rethrow_exception(openFailure);
        std::vector<std::string> lines;
        while (!process->eof())
            lines.push_back(process->readLine());
        const bool failed = process->close() != 0;
        std::string collected;
        for (ListedDevice& device : ListedDevice::pairLines(lines)) {
            collected += device.identifier;
            devices.push_back(std::move(device.identifier));
            // One item for every identifier keeps the list in step, whatever the label holds.
            list->Append(fromUtf8(device.label));
        }
        if (failed) {
            devices.clear();
            list->Clear();
            raiseProgramError(failure + collected);
        }
    }

private:
    std::unique_ptr<ProcessManager> process;
    std::exception_ptr openFailure;
};

/// The two listings of one discovery, started together.
struct Listings {
    Listing usb;
    Listing dvd;
    bool all;
    explicit Listings(bool showAll)
        : usb(listingCommand(locateDataFile("data/listUsb"), showAll)),
          dvd(listingCommand(locateDataFile("data/listDvdDrive"), false)), all(showAll)
    {
    }
};

/// Listings started before the panel existed, for its first discovery.
std::unique_ptr<Listings> earlyListings;

/// The identifier of the selected item, or empty when nothing is selected.
std::string selectedIdentifier(const wxListBox* list, const std::vector<std::string>& devices)
{
    const int selection = list->GetSelection();
    if (selection == wxNOT_FOUND || static_cast<std::size_t>(selection) >= devices.size())
        return std::string();
    return devices[static_cast<std::size_t>(selection)];
}

/// Selects the item of `identifier` again if it is still listed.
void reselect(wxListBox* list, const std::vector<std::string>& devices, const std::string& identifier)
{
    for (std::size_t i = 0; i < devices.size() && !identifier.empty(); ++i)
        if (devices[i] == identifier)
            return list->SetSelection(static_cast<int>(i));
}

/// A grey line that stands in for an empty list, as large as the list.
wxStaticText* hint(wxWindow* parent, const wxString& text, const wxSize& size, const wxColour& grey)
{
    auto* label = new wxStaticText(parent, wxID_ANY, text, wxDefaultPosition, size, wxALIGN_CENTRE_HORIZONTAL);
    label->SetForegroundColour(grey);
    label->Hide();
    return label;
}

} // namespace

MainPanel::MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style)
{
    wxBoxSizer* mainSizer = new wxBoxSizer(wxVERTICAL);

    // Fixed smallest sizes for the lists and their hints, whatever the lists
    // come to hold: the frame's minimum is worked out once, from the sizer.
    // Given at creation, the toolkit need not work out sizes never used.
    const wxSize smallestList(FromDIP(120), 4 * GetCharHeight());
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);

    mainSizer->Add(new wxStaticText(this, wxID_ANY, _("Source :")), 0, wxALL, 3);

    isoRadio = new wxRadioButton(this, wxID_ANY, _("From a disk image (iso)"));
    mainSizer->Add(isoRadio, 0, wxALL, 3);

    wxBoxSizer* rowA = new wxBoxSizer(wxHORIZONTAL);
    rowA->Add(20, 20, 0, 0, 0);
    // GTK's patterns are case-sensitive: WIN10_X64.ISO must match too.
    const wxString isoFilter = _("Iso images (*.iso)") + "|*.[iI][sS][oO]|" + _("All files") + "|*";
    isoPicker = new wxFilePickerCtrl(this, wxID_ANY, wxString(), _("Please select a disk image"), isoFilter,
                                     wxDefaultPosition, wxDefaultSize, wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    rowA->Add(isoPicker, 1, wxLEFT | wxRIGHT | wxBOTTOM, 3);
    mainSizer->Add(rowA, 0, wxEXPAND, 0);

    dvdRadio = new wxRadioButton(this, wxID_ANY, _("From a CD/DVD drive"));
    mainSizer->Add(dvdRadio, 0, wxALL, 3);

    wxBoxSizer* rowB = new wxBoxSizer(wxHORIZONTAL);
    rowB->Add(20, 20, 0, 0, 0);
    dvdList = new wxListBox(this, wxID_ANY, wxDefaultPosition, smallestList, 0, nullptr, 0);
    rowB->Add(dvdList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    dvdHint = hint(this, _("No CD/DVD drive found"), smallestList, grey);
    rowB->Add(dvdHint, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    mainSizer->Add(rowB, 1, wxEXPAND, 0);

    mainSizer->Add(30, 30, 0, 0, 0);
    mainSizer->Add(new wxStaticText(this, wxID_ANY, _("Target device :")), 0, wxALL, 3);
    targetList = new wxListBox(this, wxID_ANY, wxDefaultPosition, smallestList, 0, nullptr, 0);
    mainSizer->Add(targetList, 1, wxEXPAND | wxALL, 3);
    targetHint = hint(this, _("Plug in a USB stick"), smallestList, grey);
    mainSizer->Add(targetHint, 1, wxEXPAND | wxALL, 3);
    mainSizer->Add(30, 30, 0, 0, 0);

    wxBoxSizer* rowC = new wxBoxSizer(wxHORIZONTAL);
    refreshButton = new wxButton(this, wxID_REFRESH, wxString());
    rowC->Add(refreshButton, 0, wxALL, 3);
    installButton = new wxButton(this, wxID_ANY, _("Install"));
    rowC->Add(installButton, 0, wxALL, 3);
    mainSizer->Add(rowC, 0, wxALIGN_RIGHT, 0);

    SetSizer(mainSizer);

    targetList->Bind(wxEVT_COMMAND_LISTBOX_SELECTED, &MainPanel::onSelectionChanged, this);
    dvdList->Bind(wxEVT_COMMAND_LISTBOX_SELECTED, &MainPanel::onSelectionChanged, this);
    isoPicker->Bind(wxEVT_COMMAND_FILEPICKER_CHANGED, &MainPanel::onSelectionChanged, this);
    installButton->Bind(wxEVT_COMMAND_BUTTON_CLICKED, &MainPanel::runInstallation, this);
    refreshButton->Bind(wxEVT_COMMAND_BUTTON_CLICKED, &MainPanel::onRefresh, this);
    isoRadio->Bind(wxEVT_COMMAND_RADIOBUTTON_SELECTED, &MainPanel::onSourceModeChanged, this);
    dvdRadio->Bind(wxEVT_COMMAND_RADIOBUTTON_SELECTED, &MainPanel::onSourceModeChanged, this);

    refreshDevices();
    wxCommandEvent none(wxEVT_NULL, 0);
    onSourceModeChanged(none);
    installButton->Enable(canInstall());
    watchDevices(std::make_unique<UdevEvents>());
}

MainPanel::~MainPanel() = default;

bool MainPanel::canInstall() const
{
    if (isoRadio->GetValue()) {
        if (!wxFileExists(isoPicker->GetPath()))
            return false;
        return targetList->GetSelection() != wxNOT_FOUND;
    }
    if (dvdList->GetSelection() == wxNOT_FOUND)
        return false;
    return targetList->GetSelection() != wxNOT_FOUND;
}

void MainPanel::onSelectionChanged(wxCommandEvent& event)
{
    if (event.GetEventType() == wxEVT_COMMAND_LISTBOX_SELECTED && !event.IsSelection())
        return;
    installButton->Enable(canInstall());
}

void MainPanel::onSourceModeChanged(wxCommandEvent&)
{
    const bool isoMode = isoRadio->GetValue();
    isoPicker->Enable(isoMode);
    dvdList->Enable(!isoMode);
    installButton->Enable(canInstall());
}

void MainPanel::refreshDevices()
{
    const std::string keptTarget = selectedIdentifier(targetList, usbDevices);
    const std::string keptDrive = selectedIdentifier(dvdList, dvdDevices);
    usbDevices.clear();
    targetList->Clear();

    // The panel is always built by the frame; anything else lists USB sticks only.
    const MainFrame* frame = dynamic_cast<const MainFrame*>(GetParent());
    const bool all = frame && frame->showAllDrives();
    // Both scripts run at once; their outputs are read one after the other.
    std::unique_ptr<Listings> listings = std::move(earlyListings);
    if (!listings || listings->all != all)
        listings = std::make_unique<Listings>(all);
    listings->usb.read(usbDevices, targetList, "Can't read usb list !\n");
    reselect(targetList, usbDevices, keptTarget);

    // The target list is complete and its status tested before this one is touched.
    dvdDevices.clear();
    dvdList->Clear();
    listings->dvd.read(dvdDevices, dvdList, "Can't read dvd drive list !\n");
    reselect(dvdList, dvdDevices, keptDrive);

    showHints();
    installButton->Enable(canInstall());
}

void MainPanel::showHints()
{
    const bool layoutChanges = targetList->IsShown() == usbDevices.empty() || dvdList->IsShown() == dvdDevices.empty();
    targetList->Show(!usbDevices.empty());
    targetHint->Show(usbDevices.empty());
    dvdList->Show(!dvdDevices.empty());
    dvdHint->Show(dvdDevices.empty());
    if (layoutChanges)
        Layout();
}

void MainPanel::watchDevices(std::unique_ptr<DeviceEvents> events)
{
    monitor.reset();
    if (events)
        monitor = std::make_unique<DeviceMonitor>(std::move(events), [this] { onDevicesChanged(); });
}

void MainPanel::onDevicesChanged()
{
    // The run reads the lists and its dialog is modal: the lists wait for it.
    if (installing) {
        changedWhileInstalling = true;
        return;
    }
    refreshDevices();
}

void MainPanel::startFirstDiscovery()
{
    earlyListings = std::make_unique<Listings>(false);
}

void MainPanel::onRefresh(wxCommandEvent&)
{
    refreshDevices();
}

void MainPanel::onShowAllDrives(wxCommandEvent&)
{
    refreshDevices();
}

void MainPanel::runInstallation(wxCommandEvent&)
{
    if (!canInstall())
        return;
    const bool isoMode = isoRadio->GetValue();

    // at() turns a selection outside the list (wxNOT_FOUND too) into std::out_of_range.
    const std::string target = usbDevices.at(static_cast<std::size_t>(targetList->GetSelection()));

    std::string source;
    if (isoMode) {
        // canInstall tested the path through the same encoding, so this is a
        // last defence: a name that cannot be written runs nothing.
        if (!toFileName(isoPicker->GetPath(), source)) {
            wxMessageBox(_("The name of the chosen disk image cannot be written in the system's file name encoding. "
                           "Rename the file or choose another one."),
                         _("Installation"), wxOK | wxICON_ERROR, this);
            return;
        }
    } else {
        source = dvdDevices.at(static_cast<std::size_t>(dvdList->GetSelection()));
    }

    // Windows 11 media offer the set-up options; a cancel there runs nothing.
    std::string setupWords;
    std::unique_ptr<PrivatePasswordFile> passwordFile; // removed when the run is over
    if (!chooseSetupOptions(source, setupWords, passwordFile))
        return;

    // Two shells: the values are quoted for the inner sh, the inner script
    // again as one word for the outer shell.
    const std::string inner = "quillon --noColor --forGui " + setupWords + "--format " + shellQuote(source) + " " +
                              shellQuote(target) + " 2>&1";
    const std::string command = "gksudo --description Quillon -- sh -c " + shellQuote(inner);

    // From the question to the end of the run the lists stay as they are;
    // news of devices that came or went meanwhile refresh them afterwards.
    installing = true;
    changedWhileInstalling = false;
    long code = 0;
    wxString log;
    {
        // Asked before the pipe is opened: until Yes, nothing has been started.
        ConfirmErase question(this, targetList->GetString(static_cast<unsigned>(targetList->GetSelection())));
        if (!question.confirmed()) {
            installing = false;
            if (changedWhileInstalling)
                refreshDevices();
            return;
        }

        ProcessManager process(command);
        InstallProgress progress(GetParent(), this);
        while (!process.eof())
            progress.handle(process.readLine());
        progress.destroy();
        code = InstallProgress::exitCode(process.close());
        log = progress.log();
    }
    installing = false;
    if (changedWhileInstalling)
        refreshDevices();

    if (code == 0) {
        wxMessageBox(_("Installation succeded !"), _("Installation"), wxOK | wxICON_INFORMATION, this);
    } else {
        FailureReport report(code, log);
        wxMessageBox(report.message(FailureReport::rowsThatFit(this), FailureReport::cacheFolder()),
                     _("Installation"), wxOK | wxICON_ERROR, this);
    }
}

bool MainPanel::chooseSetupOptions(const std::string& source, std::string& words,
                                   std::unique_ptr<PrivatePasswordFile>& passwordFile)
{
    words.clear();
    if (!MediaFacts::inspect(source).offersSetupOptions())
        return true;
    wxConfigBase* config = wxConfigBase::Get();
    SetupChoice remembered;
    remembered.load(*config);
    ComputerSettings computer = ComputerSettings::read(computerSources);
    remembered.locale = computer.formats;
    remembered.keyboard = computer.keyboard;
    remembered.timeZone = computer.timeZone;
    SetupOptionsDialog dialog(this, remembered, regionnames::timeZones(computerSources.root, computer.timeZone));
    if (dialog.ShowModal() != wxID_OK)
        return false;
    SetupChoice chosen = dialog.choice();
    chosen.save(*config);
    // Never on the command line: gksudo's and the shell's arguments are visible to every user.
    if (chosen.localAccount && !chosen.password.empty())
        passwordFile = std::make_unique<PrivatePasswordFile>(chosen.password);
    words = chosen.commandWords(passwordFile ? passwordFile->path() : "");
    return true;
}
