#include "gui/MainPanel.h"

#include "app/MyException.h"
#include "app/locateDataFile.h"
#include "app/shellQuote.h"
#include "app/stringConversions.h"
#include "gui/ChecksumDialog.h"
#include "gui/ConfirmErase.h"
#include "gui/DeviceMonitor.h"
#include "gui/DeviceRows.h"
#include "gui/FactsLine.h"
#include "gui/FailureReport.h"
#include "gui/InstallProgress.h"
#include "gui/MainFrame.h"
#include "gui/MediumSummary.h"
#include "gui/PickerFolder.h"
#include "gui/PrivatePasswordFile.h"
#include "gui/RegionNames.h"
#include "gui/SetupOptionsDialog.h"
#include "gui/SeveralSticksDialog.h"
#include "gui/SeveralSticksProgress.h"
#include "gui/SizeText.h"
#include "process/BlockDeviceSize.h"
#include "process/ListedDevice.h"
#include "process/MediaFacts.h"
#include "process/UdevEvents.h"
#include "process/processManager.h"

#include <wx/button.h>
#include <wx/config.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/filepicker.h>
#include <wx/intl.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include <algorithm>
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

    /// The identifier/label pairs. When the script fails, the program error
    /// is raised with `failure` followed by every line read where an
    /// identifier was expected.
    std::vector<ListedDevice> read(const std::string& failure)
    {
        if (openFailure)
            std::rethrow_exception(openFailure);
        std::vector<std::string> lines;
        while (!process->eof())
            lines.push_back(process->readLine());
        const bool failed = process->close() != 0;
        std::vector<ListedDevice> devices = ListedDevice::pairLines(lines);
        if (failed) {
            std::string collected;
            for (const ListedDevice& device : devices)
                collected += device.identifier;
            raiseProgramError(failure + collected);
        }
        return devices;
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

std::optional<std::uint64_t> (*MainPanel::deviceSize)(const std::string& identifier) = &BlockDeviceSize::of;

MainPanel::MainPanel(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size, long style)
    : wxPanel(parent, id, pos, size, style)
{
    layout = new wxBoxSizer(wxVERTICAL);

    // Fixed smallest sizes for the lists and their hints, whatever the lists
    // come to hold: the toolkit need not work out sizes from every item. The
    // lists grow wider only as far as their labels need (showLabels).
    smallestList = wxSize(FromDIP(120), 4 * GetCharHeight());
    const wxColour grey = wxSystemSettings::GetColour(wxSYS_COLOUR_GRAYTEXT);

    layout->Add(new wxStaticText(this, wxID_ANY, _("Source :")), 0, wxALL, 3);

    isoRadio = new wxRadioButton(this, wxID_ANY, _("From a disk image (iso)"));
    layout->Add(isoRadio, 0, wxALL, 3);

    wxBoxSizer* rowA = new wxBoxSizer(wxHORIZONTAL);
    rowA->Add(20, 20, 0, 0, 0);
    // GTK's patterns are case-sensitive: WIN10_X64.ISO must match too.
    const wxString isoFilter = _("Iso images (*.iso)") + "|*.[iI][sS][oO]|" + _("All files") + "|*";
    isoPicker = new wxFilePickerCtrl(this, wxID_ANY, wxString(), _("Please select a disk image"), isoFilter,
                                     wxDefaultPosition, wxDefaultSize, wxFLP_OPEN | wxFLP_FILE_MUST_EXIST);
    isoPicker->SetInitialDirectory(PickerFolder::start());
    rowA->Add(isoPicker, 1, wxLEFT | wxRIGHT | wxBOTTOM, 3);
    layout->Add(rowA, 0, wxEXPAND, 0);

    // Under the picker in ISO mode, under the drive list in drive mode.
    factsRow = new wxBoxSizer(wxHORIZONTAL);
    factsRow->Add(20, 0, 0, 0, 0);
    facts = new FactsLine(this, [this] { onFactsIn(); });
    factsRow->Add(facts, 1, wxLEFT | wxRIGHT | wxBOTTOM, 3);
    layout->Add(factsRow, 0, wxEXPAND, 0);

    dvdRadio = new wxRadioButton(this, wxID_ANY, _("From a CD/DVD drive"));
    layout->Add(dvdRadio, 0, wxALL, 3);

    wxBoxSizer* rowB = new wxBoxSizer(wxHORIZONTAL);
    rowB->Add(20, 20, 0, 0, 0);
    dvdList = new wxListBox(this, wxID_ANY, wxDefaultPosition, smallestList, 0, nullptr, 0);
    rowB->Add(dvdList, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    dvdHint = hint(this, _("No CD/DVD drive found"), smallestList, grey);
    rowB->Add(dvdHint, 1, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 3);
    layout->Add(rowB, 1, wxEXPAND, 0);

    layout->Add(30, 30, 0, 0, 0);
    layout->Add(new wxStaticText(this, wxID_ANY, _("Target device :")), 0, wxALL, 3);
    targetList = new wxListBox(this, wxID_ANY, wxDefaultPosition, smallestList, 0, nullptr, 0);
    layout->Add(targetList, 1, wxEXPAND | wxALL, 3);
    targetHint = hint(this, _("Plug in a USB stick"), smallestList, grey);
    layout->Add(targetHint, 1, wxEXPAND | wxALL, 3);
    layout->Add(30, 30, 0, 0, 0);

    wxBoxSizer* rowC = new wxBoxSizer(wxHORIZONTAL);
    refreshButton = new wxButton(this, wxID_REFRESH, wxString());
    rowC->Add(refreshButton, 0, wxALL, 3);
    installButton = new wxButton(this, wxID_ANY, _("Install"));
    rowC->Add(installButton, 0, wxALL, 3);
    layout->Add(rowC, 0, wxALIGN_RIGHT, 0);

    SetSizer(layout);

    targetList->Bind(wxEVT_COMMAND_LISTBOX_SELECTED, &MainPanel::onSelectionChanged, this);
    dvdList->Bind(wxEVT_COMMAND_LISTBOX_SELECTED, &MainPanel::onSelectionChanged, this);
    isoPicker->Bind(wxEVT_COMMAND_FILEPICKER_CHANGED, &MainPanel::onSelectionChanged, this);
    installButton->Bind(wxEVT_COMMAND_BUTTON_CLICKED, &MainPanel::runInstallation, this);
    refreshButton->Bind(wxEVT_COMMAND_BUTTON_CLICKED, &MainPanel::onRefresh, this);
    isoRadio->Bind(wxEVT_COMMAND_RADIOBUTTON_SELECTED, &MainPanel::onSourceModeChanged, this);
    dvdRadio->Bind(wxEVT_COMMAND_RADIOBUTTON_SELECTED, &MainPanel::onSourceModeChanged, this);
    Bind(wxEVT_CHAR_HOOK, &MainPanel::onKey, this);

    refreshDevices();
    wxCommandEvent none(wxEVT_NULL, 0);
    onSourceModeChanged(none);
    enableInstall();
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
    // A choice changed while Install waited for the facts: it waits no more.
    installWhenInspected = false;
    if (event.GetEventType() == wxEVT_COMMAND_FILEPICKER_CHANGED && wxFileExists(isoPicker->GetPath()))
        PickerFolder::remember(isoPicker->GetPath());
    lookAtSource();
    enableInstall();
}

void MainPanel::onSourceModeChanged(wxCommandEvent&)
{
    const bool isoMode = isoRadio->GetValue();
    isoPicker->Enable(isoMode);
    dvdList->Enable(!isoMode);
    installWhenInspected = false;
    placeFacts(isoMode);
    lookAtSource();
    enableInstall();
}

void MainPanel::placeFacts(bool isoMode)
{
    // Right after the picker's row, or after the drive list's row.
    const std::size_t wanted = isoMode ? 3 : 5;
    const std::size_t now = static_cast<std::size_t>(std::distance(
        layout->GetChildren().begin(),
        std::find_if(layout->GetChildren().begin(), layout->GetChildren().end(),
                     [this](const wxSizerItem* item) { return item->GetSizer() == factsRow; })));
    if (now == wanted)
        return;
    layout->Detach(factsRow);
    layout->Insert(wanted, factsRow, 0, wxEXPAND, 0);
    Layout();
}

void MainPanel::enableInstall()
{
    const bool allowed = canInstall() && !installWhenInspected;
    installButton->Enable(allowed);
    if (allowed)
        installButton->SetDefault();
}

void MainPanel::onKey(wxKeyEvent& event)
{
    const int key = event.GetKeyCode();
    const bool enter = key == WXK_RETURN || key == WXK_NUMPAD_ENTER;
    // A button with the focus (Refresh, the picker's) takes Enter itself.
    if (enter && installButton->IsEnabled() && !dynamic_cast<wxButton*>(FindFocus())) {
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, installButton->GetId());
        click.SetEventObject(installButton);
        installButton->GetEventHandler()->ProcessEvent(click);
        return;
    }
    event.Skip();
}

std::string MainPanel::chosenSource() const
{
    if (!isoRadio->GetValue())
        return selectedIdentifier(dvdList, dvdDevices);
    std::string path;
    if (!wxFileExists(isoPicker->GetPath()) || !toFileName(isoPicker->GetPath(), path))
        return std::string();
    return path;
}

void MainPanel::lookAtSource(bool again)
{
    facts->lookAt(chosenSource(), again);
    showLabels();
}

void MainPanel::onFactsIn()
{
    if (auto* frame = dynamic_cast<MainFrame*>(GetParent()))
        frame->fitContent(); // the medium's summary may want more width
    showLabels();
    if (!installWhenInspected)
        return;
    installWhenInspected = false;
    enableInstall();
    // Install goes on where it waited, out of the inspection's own call.
    CallAfter([this] {
        wxCommandEvent click(wxEVT_COMMAND_BUTTON_CLICKED, installButton->GetId());
        runInstallation(click);
    });
}

void MainPanel::refreshDevices()
{
    const std::string keptTarget = selectedIdentifier(targetList, usbDevices);
    const std::string keptDrive = selectedIdentifier(dvdList, dvdDevices);
    usbDevices.clear();
    usbLabels.clear();
    usbSizes.clear();
    targetList->Clear();

    // The panel is always built by the frame; anything else lists USB sticks only.
    const MainFrame* frame = dynamic_cast<const MainFrame*>(GetParent());
    const bool all = frame && frame->showAllDrives();
    // Both scripts run at once; their outputs are read one after the other.
    std::unique_ptr<Listings> listings = std::move(earlyListings);
    if (!listings || listings->all != all)
        listings = std::make_unique<Listings>(all);
    for (ListedDevice& device : listings->usb.read("Can't read usb list !\n")) {
        usbSizes.push_back(deviceSize(device.identifier));
        usbLabels.emplace_back(device.label);
        usbDevices.push_back(std::move(device.identifier));
        // One item for every identifier keeps the list in step, whatever the label holds.
        targetList->Append(usbLabels.back().shown(usbSizes.back(), std::nullopt).whole());
    }
    reselect(targetList, usbDevices, keptTarget);

    // The target list is complete and its status tested before this one is touched.
    dvdDevices.clear();
    dvdLabels.clear();
    dvdList->Clear();
    for (ListedDevice& device : listings->dvd.read("Can't read dvd drive list !\n")) {
        dvdLabels.emplace_back(device.label);
        dvdDevices.push_back(std::move(device.identifier));
        dvdList->Append(dvdLabels.back().shown(std::nullopt, std::nullopt).whole());
    }
    reselect(dvdList, dvdDevices, keptDrive);

    showHints();
    labelsStale = true;
    lookAtSource();
    enableInstall();
}

void MainPanel::showLabels()
{
    const MediaFacts* known = facts->factsOf(chosenSource());
    const std::optional<std::uint64_t> needed = known ? known->neededDiskBytes() : std::nullopt;
    if (!labelsStale && needed == labelledNeed)
        return;
    labelsStale = false;
    labelledNeed = needed;

    // Each list as wide as its widest row, so that no row is cut.
    std::vector<DeviceLabel::Parts> rows;
    for (std::size_t i = 0; i < usbLabels.size(); ++i)
        rows.push_back(usbLabels[i].shown(usbSizes[i], needed));
    int width = DeviceRows::fill(targetList, 0, rows);
    rows.clear();
    for (const DeviceLabel& label : dvdLabels)
        rows.push_back(label.shown(std::nullopt, std::nullopt));
    // The drive list stands in by its indent; the target list gets the width of both.
    width = std::max(width, DeviceRows::fill(dvdList, 20, rows) + FromDIP(20));

    const wxSize wanted(std::max(smallestList.x, width), smallestList.y);
    if (targetList->GetMinSize() == wanted)
        return;
    targetList->SetMinSize(wanted);
    if (auto* frame = dynamic_cast<MainFrame*>(GetParent()))
        frame->fitContent();
    Layout();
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
    // A disc may have been changed in the drive.
    if (!isoRadio->GetValue())
        lookAtSource(true);
}

void MainPanel::onShowAllDrives(wxCommandEvent&)
{
    refreshDevices();
}

void MainPanel::onChecksumUpdate(wxUpdateUIEvent& event)
{
    event.Enable(isoRadio->GetValue() && wxFileExists(isoPicker->GetPath()));
}

void MainPanel::onChecksum(wxCommandEvent&)
{
    std::string source;
    if (!isoRadio->GetValue() || !wxFileExists(isoPicker->GetPath()) || !toFileName(isoPicker->GetPath(), source))
        return;
    ChecksumDialog dialog(GetParent(), source, wxFileName(isoPicker->GetPath()).GetFullName());
    dialog.ShowModal();
}

void MainPanel::runInstallation(wxCommandEvent&)
{
    installWhenInspected = false;
    if (!canInstall())
        return;
    const bool isoMode = isoRadio->GetValue();

    // at() turns a selection outside the list (wxNOT_FOUND too) into std::out_of_range.
    const std::size_t targetIndex = static_cast<std::size_t>(targetList->GetSelection());
    const std::string target = usbDevices.at(targetIndex);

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

    // The facts come from the look taken when the source was chosen; until
    // they are in, Install waits for them and the window goes on.
    lookAtSource();
    const MediaFacts* known = facts->factsOf(source);
    if (!known) {
        installWhenInspected = true;
        enableInstall();
        return;
    }
    // Copied: the questions below let events run, which may replace them.
    const MediaFacts medium = *known;
    const wxString targetLabel = targetList->GetString(static_cast<unsigned>(targetIndex));
    const bool internalDisk = usbLabels.at(targetIndex).internalDisk();

    // From the first question to the end of the run the lists stay as they
    // are; news of devices that came or went meanwhile refresh them afterwards.
    installing = true;
    changedWhileInstalling = false;
    std::string setupWords;
    std::unique_ptr<PrivatePasswordFile> passwordFile; // removed when the run is over
    std::optional<Outcome> outcome;
    // Windows 11 media offer the set-up options; a cancel there runs nothing.
    if (mediumFits(medium, targetIndex) && chooseSetupOptions(medium, setupWords, passwordFile))
        outcome = install(source, target, setupWords, targetLabel, internalDisk);
    installing = false;
    if (changedWhileInstalling)
        refreshDevices();
    if (!outcome)
        return;

    if (outcome->code == 0) {
        wxMessageBox(_("Installation succeded !"), _("Installation"), wxOK | wxICON_INFORMATION, this);
    } else {
        FailureReport report(outcome->code, outcome->log);
        wxMessageBox(report.message(FailureReport::rowsThatFit(this), FailureReport::cacheFolder()),
                     _("Installation"), wxOK | wxICON_ERROR, this);
    }
}

bool MainPanel::isWindowsMedium(const MediaFacts& medium)
{
    if (medium.kind() != MediaFacts::Kind::NotWindows)
        return true;
    const wxString reason = MediumSummary::reason(medium);
    wxMessageBox(_("The chosen source is not a Windows installation medium. Nothing was written.") +
                     (reason.empty() ? wxString() : "\n\n" + reason),
                 _("Installation"), wxOK | wxICON_ERROR, this);
    return false;
}

bool MainPanel::mediumFits(const MediaFacts& medium, std::size_t target)
{
    if (!isWindowsMedium(medium))
        return false;
    const std::optional<std::uint64_t> needed = medium.neededDiskBytes();
    const std::optional<std::uint64_t> holds = usbSizes.at(target);
    if (!DeviceLabel::tooSmall(holds, needed))
        return true;
    wxMessageBox(targetList->GetString(static_cast<unsigned>(target)) + "\n\n" +
                     wxString::Format(_("This device is too small for the medium: it holds %s, and the medium needs "
                                        "%s. Nothing was written; choose a larger device."),
                                      SizeText::of(*holds), SizeText::of(*needed)),
                 _("Target too small"), wxOK | wxICON_ERROR, this);
    return false;
}

std::optional<MainPanel::Outcome> MainPanel::install(const std::string& source, const std::string& target,
                                                     const std::string& setupWords, const wxString& targetLabel,
                                                     bool internalDisk)
{
    // Asked before the pipe is opened: until Erase, nothing has been started.
    ConfirmErase question(this, targetLabel, internalDisk);
    if (!question.confirmed())
        return std::nullopt;

    ProcessManager process(installerCommand(source, {target}, setupWords));
    InstallProgress progress(GetParent(), this);
    while (!process.eof())
        progress.handle(process.readLine());
    progress.destroy();
    return Outcome{InstallProgress::exitCode(process.close()), progress.log()};
}

std::string MainPanel::installerCommand(const std::string& source, const std::vector<std::string>& targets,
                                        const std::string& setupWords)
{
    // Two shells: the values are quoted for the inner sh, the inner script
    // again as one word for the outer shell.
    std::string inner = "quillon --noColor --forGui " + setupWords + "--format " + shellQuote(source);
    for (const std::string& target : targets)
        inner += " " + shellQuote(target);
    inner += " 2>&1";
    return "gksudo --description Quillon -- sh -c " + shellQuote(inner);
}

void MainPanel::onInstallSeveralUpdate(wxUpdateUIEvent& event)
{
    const std::string source = chosenSource();
    const MediaFacts* known = source.empty() ? nullptr : facts->factsOf(source);
    event.Enable(!installing && known && known->kind() != MediaFacts::Kind::NotWindows && !usbDevices.empty());
}

void MainPanel::onInstallSeveral(wxCommandEvent&)
{
    const std::string source = chosenSource();
    const MediaFacts* known = source.empty() ? nullptr : facts->factsOf(source);
    if (installing || !known || usbDevices.empty())
        return;
    // Copied: the questions let events run, which may replace them.
    const MediaFacts medium = *known;
    if (!isWindowsMedium(medium))
        return;
    // The lists stay as they are until the run is over, as for one stick.
    installing = true;
    changedWhileInstalling = false;
    installSeveral(source, medium);
    installing = false;
    if (changedWhileInstalling)
        refreshDevices();
}

void MainPanel::installSeveral(const std::string& source, const MediaFacts& medium)
{
    const std::optional<std::uint64_t> needed = medium.neededDiskBytes();
    std::vector<SeveralSticksDialog::Stick> sticks;
    for (std::size_t i = 0; i < usbDevices.size(); ++i)
        sticks.push_back({targetList->GetString(static_cast<unsigned>(i)), DeviceLabel::tooSmall(usbSizes.at(i), needed)});
    SeveralSticksDialog choice(GetParent(), MediumSummary::of(medium), sticks);
    if (choice.ShowModal() != wxID_OK || choice.chosen().empty())
        return;
    std::vector<std::string> targets;
    std::vector<wxString> labels;
    bool anyInternal = false;
    for (std::size_t i : choice.chosen()) {
        targets.push_back(usbDevices.at(i));
        labels.push_back(sticks[i].row);
        anyInternal = anyInternal || usbLabels.at(i).internalDisk();
    }

    std::string setupWords;
    std::unique_ptr<PrivatePasswordFile> passwordFile; // removed when the run is over
    if (!chooseSetupOptions(medium, setupWords, passwordFile))
        return;
    // Asked before the pipe is opened: until Erase, nothing has been started.
    ConfirmErase question(this, labels, anyInternal);
    if (!question.confirmed())
        return;

    ProcessManager process(installerCommand(source, targets, setupWords));
    SeveralSticksProgress progress(GetParent(), this, targets, labels);
    while (!process.eof())
        progress.handle(process.readLine());
    const long code = InstallProgress::exitCode(process.close());
    progress.finish(code);
    progress.destroy();

    if (code == 0 && progress.allDone()) {
        wxMessageBox(_("Installation succeded !") + "\n\n" + progress.results(), _("Installation"),
                     wxOK | wxICON_INFORMATION, this);
        return;
    }
    FailureReport report(code, progress.log());
    report.listFirst(progress.results());
    wxMessageBox(report.message(FailureReport::rowsThatFit(this), FailureReport::cacheFolder()), _("Installation"),
                 wxOK | wxICON_ERROR, this);
}

bool MainPanel::chooseSetupOptions(const MediaFacts& medium, std::string& words,
                                   std::unique_ptr<PrivatePasswordFile>& passwordFile)
{
    words.clear();
    if (!medium.offersSetupOptions())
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
