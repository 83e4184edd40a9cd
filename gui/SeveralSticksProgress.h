#ifndef QUILLON_GUI_SEVERALSTICKSPROGRESS_H
#define QUILLON_GUI_SEVERALSTICKSPROGRESS_H

#include "gui/InstallProgress.h"
#include "process/SeveralTargets.h"

#include <string>
#include <vector>
#include <wx/string.h>

class wxProgressDialog;
class wxStaticText;
class wxWindow;

/// The progress dialog of one run over several sticks: that of a single
/// stick (the gauge, the installer's latest line with the time left,
/// Cancel), with a row per stick under the gauge saying where it is.
class SeveralSticksProgress {
public:
    /// `targets` as the installer is given them, `labels` the rows of the
    /// target list that show them, in the same order.
    SeveralSticksProgress(wxWindow* dialogParent, wxWindow* questionParent, const std::vector<std::string>& targets,
                          const std::vector<wxString>& labels);

    /// Handles one output line as the single run does; a stick's own line
    /// also becomes its row's state. The result lines are neither shown nor
    /// logged. Ends the process on a confirmed cancel, as the single run.
    void handle(const std::string& line);
    /// The run ended with `exitCode`: every stick gets its result.
    void finish(long exitCode);
    /// Destroys the dialog; the results stay.
    void destroy();

    const wxString& log() const { return progress.log(); }
    wxProgressDialog* dialog() const { return progress.dialog(); }
    /// What the row of stick `index` says now.
    wxString stateShown(std::size_t index) const;
    /// Whether every stick was written.
    bool allDone() const;
    /// Each stick's label and result, a line each ending in "\n": for the result box.
    wxString results() const;

private:
    /// A stick's state in words.
    static wxString stateText(const SeveralTargets::Target& target);
    void addRows(const std::vector<wxString>& labels);
    void show(std::size_t index);

    InstallProgress progress;
    SeveralTargets sticks;
    std::vector<wxString> labels;
    std::vector<wxStaticText*> states;
    std::string lastText;
};

#endif
