#ifndef QUILLON_TESTS_EXPECTMESSAGEBOX_H
#define QUILLON_TESTS_EXPECTMESSAGEBOX_H

#include <vector>
#include <wx/msgdlg.h>
#include <wx/testing.h>

/// What a message box showed.
struct RecordedBox {
    wxString message;
    wxString caption;
    long style = 0;
};

/// Expects a wxMessageDialog, records what it showed into `log` and answers
/// `answer` (wxOK, wxYES, wxNO...). Use inside wxTEST_DIALOG like
/// wxExpectModal<wxMessageDialog>.
class ExpectMessageBox : public wxExpectModalBase<wxMessageDialog, ExpectMessageBox> {
public:
    ExpectMessageBox(std::vector<RecordedBox>& log, int answer = wxOK) : log(&log), answer(answer) {}

protected:
    int OnInvoked(wxMessageDialog* dialog) const override
    {
        log->push_back({dialog->GetMessage(), dialog->GetCaption(), dialog->GetMessageDialogStyle()});
        switch (answer) {
        case wxYES: return wxID_YES;
        case wxNO: return wxID_NO;
        case wxCANCEL: return wxID_CANCEL;
        case wxOK: return wxID_OK;
        default: return answer;
        }
    }

private:
    std::vector<RecordedBox>* log;
    int answer;
};

#endif
