// The smallest wxWidgets program that shows a frame: the yardstick for
// Quillon's start-up time.
#include <wx/app.h>
#include <wx/frame.h>

class MinimalApp : public wxApp {
public:
    bool OnInit() override
    {
        (new wxFrame(nullptr, wxID_ANY, "Minimal", wxDefaultPosition, wxSize(400, 500)))->Show();
        return true;
    }
};

wxIMPLEMENT_APP(MinimalApp);
