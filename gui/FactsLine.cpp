#include "gui/FactsLine.h"

#include "gui/MediumSummary.h"
#include "process/MediumInspection.h"

#include <algorithm>
#include <wx/activityindicator.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

FactsLine::FactsLine(wxWindow* parent, std::function<void()> onChanged)
    : wxPanel(parent, wxID_ANY), changed(std::move(onChanged))
{
    busy = new wxActivityIndicator(this, wxID_ANY);
    // Ellipsized: a long reason never widens the window; the whole of it is
    // in the tooltip.
    line = new wxStaticText(this, wxID_ANY, wxString(), wxDefaultPosition, wxDefaultSize,
                            wxST_ELLIPSIZE_END | wxST_NO_AUTORESIZE);
    // One line high whether the spinner shows or not; show() sets how wide.
    line->SetMinSize(wxSize(FromDIP(60), std::max(GetCharHeight(), busy->GetBestSize().y)));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    sizer->Add(busy, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 4);
    sizer->Add(line, 1, wxALIGN_CENTER_VERTICAL, 0);
    SetSizer(sizer);
    busy->Hide();
}

FactsLine::~FactsLine() = default;

void FactsLine::lookAt(const std::string& source, bool again)
{
    if (!again && (inspection ? inspection->source() : std::string()) == source)
        return;
    inspection.reset();
    if (!source.empty())
        inspection = std::make_unique<MediumInspection>(source, [this](const MediaFacts&) {
            show();
            changed();
        });
    show();
}

const MediaFacts* FactsLine::factsOf(const std::string& source) const
{
    if (!inspection || !inspection->finished() || inspection->source() != source)
        return nullptr;
    return &inspection->facts();
}

bool FactsLine::lookingAt(const std::string& source) const
{
    return inspection && !inspection->finished() && inspection->source() == source;
}

void FactsLine::show()
{
    const bool running = inspection && !inspection->finished();
    wxString text;
    wxString tip;
    if (running) {
        text = _("Looking at the medium...");
    } else if (inspection) {
        text = MediumSummary::of(inspection->facts());
        tip = MediumSummary::reason(inspection->facts());
    }
    busy->Show(running);
    if (running)
        busy->Start();
    else
        busy->Stop();
    line->SetLabel(text);
    // What the medium is shows whole, the window widening for it if it must;
    // a reason (the installer's words, maybe long) goes only as far as it.
    const int whole = !running && tip.empty() ? line->GetTextExtent(text).x : 0;
    line->SetMinSize(wxSize(std::max(FromDIP(60), whole), line->GetMinSize().y));
    if (text.empty())
        line->UnsetToolTip();
    else
        line->SetToolTip(tip.empty() ? text : text + "\n" + tip);
    Layout();
}
