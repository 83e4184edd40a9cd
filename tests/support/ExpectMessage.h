#ifndef QUILLON_TESTS_EXPECTMESSAGE_H
#define QUILLON_TESTS_EXPECTMESSAGE_H

#include <wx/msgdlg.h>
#include <wx/testing.h>

/// What a message box showed; filled by ExpectMessage.
struct SeenMessage {
    wxString message;
    wxString extended;
    wxString caption;
    long style = 0;
};

/// Copies what `dialog` shows into `seen`, when given.
inline void recordMessage(wxMessageDialog* dialog, SeenMessage* seen)
{
    if (seen) {
        seen->message = dialog->GetMessage();
        seen->extended = dialog->GetExtendedMessage();
        seen->caption = dialog->GetTitle();
        seen->style = dialog->GetMessageDialogStyle();
    }
}

/// Answers one wxMessageBox with `answer` (wxID_OK, wxID_YES, wxID_NO, ...)
/// and records what it showed.
class ExpectMessage : public wxExpectModalBase<wxMessageDialog, ExpectMessage> {
public:
    ExpectMessage(int answer, SeenMessage* seen = nullptr) : answer(answer), seen(seen) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        recordMessage(dialog, seen);
        return answer;
    }

private:
    int answer;
    SeenMessage* seen;
};

#endif
