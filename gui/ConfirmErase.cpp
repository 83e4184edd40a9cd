#include "gui/ConfirmErase.h"

#include <wx/intl.h>

namespace {

/// What data/listUsb puts before the label of a disk that is not removable.
/// Not translated: it is part of the listing's output.
const char internalDiskMarker[] = "Internal disk: ";

wxString questionFor(const wxString& label)
{
    if (ConfirmErase::isInternalDisk(label))
        return _("This is an internal disk of this computer, not a USB stick. Everything on it will be erased, "
                 "including any operating system and files it holds.");
    return _("Everything on this disk will be erased.");
}

wxString detailsFor(const wxString& label)
{
    // TRANSLATORS: the last line of the question before a disk is erased.
    return label + "\n\n" + _("Do you want to erase it and write the installer onto it?");
}

} // namespace

ConfirmErase::ConfirmErase(wxWindow* parent, const wxString& targetLabel)
    : wxMessageDialog(parent, questionFor(targetLabel), _("Erase the target device?"),
                      wxYES_NO | wxNO_DEFAULT | wxICON_WARNING)
{
    SetExtendedMessage(detailsFor(targetLabel));
}

bool ConfirmErase::confirmed()
{
    return ShowModal() == wxID_YES;
}

bool ConfirmErase::isInternalDisk(const wxString& label)
{
    return label.StartsWith(internalDiskMarker);
}
