#include "gui/ConfirmErase.h"

#include "app/stringConversions.h"
#include "gui/DeviceLabel.h"
#include "gui/NativeLook.h"

#include <wx/intl.h>

namespace {

wxString questionFor(bool internalDisk)
{
    if (internalDisk)
        return _("This is an internal disk of this computer, not a USB stick. Everything on it will be erased, "
                 "including any operating system and files it holds.");
    return _("Everything on this disk will be erased.");
}

wxString detailsFor(const wxString& label)
{
    // TRANSLATORS: the last line of the question before a disk is erased.
    return label + "\n\n" + _("Do you want to erase it and write the installer onto it?");
}

wxString questionFor(bool internalDisk, std::size_t targets)
{
    if (targets == 1)
        return questionFor(internalDisk);
    if (internalDisk)
        return _("One of these is an internal disk of this computer, not a USB stick. Everything on each of them "
                 "will be erased, including any operating system and files it holds.");
    return _("Everything on each of these disks will be erased.");
}

wxString detailsFor(const std::vector<wxString>& labels)
{
    if (labels.size() == 1)
        return detailsFor(labels.front());
    wxString names;
    for (const wxString& label : labels)
        names += label + "\n";
    // TRANSLATORS: the last line of the question before several disks are erased.
    return names + "\n" + _("Do you want to erase them and write the installer onto each?");
}

} // namespace

ConfirmErase::ConfirmErase(wxWindow* parent, const wxString& targetLabel, bool internalDisk)
    : wxMessageDialog(parent, questionFor(internalDisk), _("Erase the target device?"),
                      wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING)
{
    SetExtendedMessage(detailsFor(targetLabel));
    // TRANSLATORS: the button that erases the target device; "&" marks its mnemonic (a Latin letter
    // in parentheses where the language's words have none, as GTK's own "_Yes" has).
    SetOKCancelLabels(_("&Erase"), wxID_CANCEL);
}

ConfirmErase::ConfirmErase(wxWindow* parent, const std::vector<wxString>& targetLabels, bool anyInternalDisk)
    : wxMessageDialog(parent, questionFor(anyInternalDisk, targetLabels.size()),
                      targetLabels.size() == 1 ? _("Erase the target device?") : _("Erase the target devices?"),
                      wxOK | wxCANCEL | wxCANCEL_DEFAULT | wxICON_WARNING)
{
    SetExtendedMessage(detailsFor(targetLabels));
    SetOKCancelLabels(_("&Erase"), wxID_CANCEL);
}

bool ConfirmErase::confirmed()
{
    NativeLook::DestructiveOk styled(this);
    return ShowModal() == wxID_OK;
}

bool ConfirmErase::isInternalDisk(const wxString& label)
{
    return DeviceLabel(toUtf8(label)).internalDisk();
}
