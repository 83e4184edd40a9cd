/*
 * Adds a row per stick to the dialog of a single run and keeps the rows in step with the
 * installer's output. Each line goes first to the parser of per-stick states, then, unless it was
 * a result line, on to the single-run progress. When the run ends, finish() settles the states,
 * and the results can still be read after destroy(), because they come from the parsed states and
 * the labels, not from the widgets.
 */
#include "gui/SeveralSticksProgress.h"

#include "app/stringConversions.h"
#include "process/ProgressLine.h"

#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/progdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

namespace {

const wxString& dash()
{
    static const wxString text = wxString::FromUTF8(" \xe2\x80\x94 "); // an em dash
    return text;
}

} // namespace

// The single-run dialog must exist before the rows can be added; the members are initialised
// first, so it does here.
SeveralSticksProgress::SeveralSticksProgress(wxWindow* dialogParent, wxWindow* questionParent,
                                             const std::vector<std::string>& targets,
                                             const std::vector<wxString>& rowLabels)
    : progress(dialogParent, questionParent), sticks(targets), labels(rowLabels)
{
    addRows(rowLabels);
}

void SeveralSticksProgress::addRows(const std::vector<wxString>& rowLabels)
{
    wxProgressDialog* dialog = progress.dialog();
    wxSizer* sizer = dialog->GetSizer();
    if (!sizer)
        return;
    // Under the gauge, as wide as the line above it.
    std::size_t below = 0;
    // Ends as the position just after the last gauge, or 0, the top, if the sizer holds none
    // directly.
    for (std::size_t i = 0; i < sizer->GetItemCount(); ++i)
        if (dynamic_cast<wxGauge*>(sizer->GetItem(i)->GetWindow()))
            below = i + 1;
    auto* rows = new wxFlexGridSizer(2, dialog->FromDIP(wxSize(12, 4)));
    rows->AddGrowableCol(1);
    // Measured from a sample with wide numbers, in the dialog's own font, so the column suits the
    // font in use.
    const int stateWidth = dialog->GetTextExtent("Verified 888.8 GiB of 888.8 GiB").x;
    for (std::size_t i = 0; i < rowLabels.size(); ++i) {
        rows->Add(new wxStaticText(dialog, wxID_ANY, rowLabels[i]), 0, wxALIGN_CENTER_VERTICAL);
        // One size for the whole run: a longer state is cut, never the dialog widened.
        states.push_back(new wxStaticText(dialog, wxID_ANY, wxString(), wxDefaultPosition,
                                          wxSize(stateWidth, -1), wxST_NO_AUTORESIZE | wxST_ELLIPSIZE_END));
        rows->Add(states.back(), 1, wxEXPAND | wxALIGN_CENTER_VERTICAL);
        show(i);
    }
    sizer->Insert(below, rows, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, dialog->FromDIP(16));
    dialog->Fit();
    dialog->CentreOnParent();
}

void SeveralSticksProgress::handle(const std::string& line)
{
    // Only plain text lines can concern a single stick; the other kinds go straight to the shared
    // progress.
    if (ProgressLine::classify(line).kind == ProgressLine::Kind::Text) {
        const SeveralTargets::Line taken = sticks.take(line);
        // A result line may change any row, so all are refreshed, and it returns before the line
        // reaches the shared log or lastText.
        if (taken.result) {
            for (std::size_t i = 0; i < states.size(); ++i)
                show(i);
            return;
        }
        // Kept for finish(), which passes the last text line on together with the exit code.
        lastText = line;
        if (taken.target != SeveralTargets::Line::none)
            show(taken.target);
    }
    progress.handle(line);
}

void SeveralSticksProgress::finish(long exitCode)
{
    sticks.finish(exitCode, lastText);
    for (std::size_t i = 0; i < states.size(); ++i)
        show(i);
}

void SeveralSticksProgress::destroy()
{
    // The labels are child windows of the dialog and go with it. Clearing the pointers first makes
    // a later show() do nothing and stateShown() return an empty string.
    states.clear();
    progress.destroy();
}

void SeveralSticksProgress::show(std::size_t index)
{
    // There may be no rows, when the dialog had no sizer or is already destroyed. An unchanged
    // text is not set again, which spares a repaint for each output line.
    if (index < states.size() && states[index]) {
        const wxString text = stateText(sticks.targets().at(index));
        if (states[index]->GetLabel() != text)
            states[index]->SetLabel(text);
    }
}

wxString SeveralSticksProgress::stateShown(std::size_t index) const
{
    return index < states.size() ? states[index]->GetLabel() : wxString();
}

wxString SeveralSticksProgress::stateText(const SeveralTargets::Target& target)
{
    switch (target.state) {
    case SeveralTargets::State::Waiting:
        // TRANSLATORS: a stick of a run over several, before its own steps begin.
        return _("Waiting...");
    case SeveralTargets::State::Working:
        return fromUtf8(target.said);
    case SeveralTargets::State::Done:
        // TRANSLATORS: a stick of a run over several that was written and verified.
        return _("Done");
    case SeveralTargets::State::Failed:
        break;
    }
    // Without a reason in words the code stands in: code 5 gives "Failed: Exit code: 5" in
    // English.
    const wxString reason = target.said.empty() ? _("Exit code: ") + decimal(target.code) : fromUtf8(target.said);
    // TRANSLATORS: a stick of a run over several that failed; %s is the installer's reason.
    return wxString::Format(_("Failed: %s"), reason);
}

bool SeveralSticksProgress::allDone() const
{
    // One stick still waiting or working is enough for false, so this is meaningful only after
    // finish().
    for (const SeveralTargets::Target& target : sticks.targets())
        if (target.state != SeveralTargets::State::Done)
            return false;
    return true;
}

wxString SeveralSticksProgress::results() const
{
    wxString text;
    // Stops at the shorter of the two lists, so neither is read past its end.
    for (std::size_t i = 0; i < labels.size() && i < sticks.targets().size(); ++i)
        text += labels[i] + dash() + stateText(sticks.targets()[i]) + "\n";
    return text;
}
