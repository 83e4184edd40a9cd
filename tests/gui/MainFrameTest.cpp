// The main frame's menus and the About dialog.
#include "GuiTest.h"

#include "gui/DialogAbout.h"
#include "gui/PanelNoteBookAutors.h"

#include <wx/accel.h>
#include <wx/app.h>
#include <wx/hyperlink.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/translation.h>

namespace {

// Walks the window tree depth first and lists each match before its own descendants and before its
// later siblings. The tests rely on that order when they read texts[0] or bitmaps[0] as the
// topmost match. The parent itself is not in the result, and no match gives an empty vector.
template <class T>
std::vector<T*> childrenOf(wxWindow* parent)
{
    std::vector<T*> found;
    for (wxWindow* child : parent->GetChildren()) {
        // The cast goes by C++ type, so windows of a class derived from T count as well.
        if (T* typed = dynamic_cast<T*>(child))
            found.push_back(typed);
        // A match does not end the descent: windows inside a matching window, or inside one of
        // another type such as a notebook page, are searched too.
        for (T* deeper : childrenOf<T>(child))
            found.push_back(deeper);
    }
    return found;
}

/// What an About dialog showed when it was run modally.
struct SeenAbout {
    // Goes up by one per modal run, so 0 means that the dialog never opened and 2 that it opened
    // twice.
    int shown = 0;
    wxString title;
    wxSize size;
    std::vector<wxString> pages;
    int selection = -1;
    std::vector<wxString> texts; // static texts, header first
    int bitmaps = 0;             // pictures anywhere in the dialog
    wxString licence;
    // Starts at the value the tests reject, as hasOk below does, so a capture that never ran
    // cannot pass for a good one.
    bool licenceEditable = true;
    wxString link;
    bool hasOk = false;
    DialogAbout* dialog = nullptr;
};

// Expectation handed to wxTEST_DIALOG. When a DialogAbout is about to run modally, wxWidgets calls
// OnInvoked instead of waiting for a user. What the tests need is copied into the SeenAbout at
// that moment, because they look at it after the modal run is over.
class ExpectAbout : public wxExpectModalBase<DialogAbout, ExpectAbout> {
public:
    explicit ExpectAbout(SeenAbout* seen) : seen(seen) {}

protected:
    // The method is const, so results go out through the pointer. The SeenAbout belongs to the
    // test and must outlive the wxTEST_DIALOG call.
    int OnInvoked(DialogAbout* dialog) const override
    {
        ++seen->shown;
        seen->dialog = dialog;
        seen->title = dialog->GetTitle();
        seen->size = dialog->GetSize();
        // With at(0), a dialog without a notebook throws instead of reading past the end of the
        // vector.
        wxNotebook* notebook = childrenOf<wxNotebook>(dialog).at(0);
        // Pages and texts are emptied first, so a SeenAbout used for a second opening holds the
        // latest dialog alone, while shown keeps adding up.
        seen->pages.clear();
        for (size_t i = 0; i < notebook->GetPageCount(); ++i)
            seen->pages.push_back(notebook->GetPageText(i));
        seen->selection = notebook->GetSelection();
        seen->texts.clear();
        for (wxStaticText* text : childrenOf<wxStaticText>(dialog))
            seen->texts.push_back(text->GetLabel());
        // Counts pictures at every depth, those on the notebook pages included, hence 2 for icon
        // plus logo.
        seen->bitmaps = int(childrenOf<wxStaticBitmap>(dialog).size());
        wxTextCtrl* licence = childrenOf<wxTextCtrl>(dialog).at(0);
        seen->licence = licence->GetValue();
        seen->licenceEditable = licence->IsEditable();
        const auto links = childrenOf<wxHyperlinkCtrl>(dialog);
        seen->link = links.empty() ? wxString() : links[0]->GetURL();
        // True only if a window with the OK id exists and is a button; a null from FindWindow
        // stays null through the cast.
        seen->hasOk = dynamic_cast<wxButton*>(dialog->FindWindow(wxID_OK)) != nullptr;
        // This becomes the result of ShowModal, as if the user had pressed OK.
        return wxID_OK;
    }

private:
    SeenAbout* seen;
};

// Finds the item by position, not by label, so it also works under a translated catalog. The Menus
// test pins that position.
wxMenuItem* showAllItem(MainFrame* frame)
{
    return frame->GetMenuBar()->GetMenu(0)->GetMenuItems()[0];
}

} // namespace

TEST(MainFrame, Menus)
{
    DataDir data;
    FrameFixture f;
    wxMenuBar* bar = f.frame->GetMenuBar();
    // The counts are asserted, here and for both item lists, because the lines after them index
    // into the menus.
    ASSERT_EQ(bar->GetMenuCount(), 2u);
    EXPECT_EQ(bar->GetMenuLabel(0), "&File");
    EXPECT_EQ(bar->GetMenuLabel(1), "&Help");

    const wxMenuItemList& file = bar->GetMenu(0)->GetMenuItems();
    ASSERT_EQ(file.size(), 5u);
    wxMenuItem* showAll = file[0];
    EXPECT_EQ(showAll->GetItemLabel(), "Show all drive\tCtrl+A");
    EXPECT_EQ(showAll->GetHelp(), "Show all drives, even those not detected as USB stick.");
    EXPECT_TRUE(showAll->IsCheckable());
    EXPECT_FALSE(showAll->IsChecked());
    // GetAccel returns a new object that the caller owns. It is parsed from the part of the label
    // after the tab, here Ctrl+A.
    std::unique_ptr<wxAcceleratorEntry> accel(showAll->GetAccel());
    ASSERT_TRUE(accel);
    EXPECT_EQ(accel->GetFlags(), wxACCEL_CTRL);
    EXPECT_EQ(accel->GetKeyCode(), 'A');
    EXPECT_EQ(file[1]->GetItemLabel(), "SHA-256 checksum of the disk image...");
    EXPECT_EQ(file[1]->GetId(), f.frame->checksumId());
    // The three escaped bytes are the UTF-8 form of the single ellipsis character, unlike the
    // three dots of the item above; hence the comparison in UTF-8.
    EXPECT_EQ(file[2]->GetItemLabel().utf8_string(), "Install on several sticks\xe2\x80\xa6");
    EXPECT_EQ(file[2]->GetId(), f.frame->severalId());
    EXPECT_TRUE(file[3]->IsSeparator());
    EXPECT_EQ(file[4]->GetId(), wxID_EXIT);
    // A stock item gets its text from wxWidgets, and that text can differ by version and language,
    // so the test asks only that there is one.
    EXPECT_FALSE(file[4]->GetItemLabelText().empty()) << "stock label";

    const wxMenuItemList& help = bar->GetMenu(1)->GetMenuItems();
    ASSERT_EQ(help.size(), 1u);
    EXPECT_EQ(help[0]->GetId(), wxID_ABOUT);
    EXPECT_FALSE(help[0]->GetItemLabelText().empty()) << "stock label";

    ASSERT_EQ(f.frame->GetIcons().GetIconCount(), 1u);
    EXPECT_EQ(f.frame->GetIcons().GetIconByIndex(0).GetWidth(), 48);
    EXPECT_FALSE(f.frame->showAllDrives());
}

// Three refreshes are expected, each running both scripts: one while the frame is built, one on
// checking the item and one on unchecking it. That makes six calls, with "all" in the middle pair.
TEST(MainFrame, ToggleTwiceRefreshesEachTime)
{
    DataDir data;
    // Must come before the fixture, because building the frame already runs the first discovery.
    data.listing("listUsb", "/dev/sdb\nStick\n");
    FrameFixture f;
    const int id = showAllItem(f.frame)->GetId();

    // ProcessCommand flips a checkable item before it sends the event, as a click does, so the
    // test does not set the check mark itself.
    f.frame->ProcessCommand(id);
    EXPECT_TRUE(f.frame->showAllDrives());
    EXPECT_TRUE(showAllItem(f.frame)->IsChecked());
    f.frame->ProcessCommand(id);
    EXPECT_FALSE(f.frame->showAllDrives());

    // The first discovery ran unchecked; "all" goes to listUsb alone.
    EXPECT_EQ(callsPerRefresh(data), (std::vector<std::string>{"listDvdDrive:", "listUsb:", "listDvdDrive:",
                                                               "listUsb:all", "listDvdDrive:", "listUsb:"}));
}

TEST(MainFrame, MissingIconIsReportedOnceAndTheFrameWorks)
{
    DataDir data;
    data.remove("data/icon.png");
    data.listing("listUsb", "/dev/sdb\nStick\n");
    SeenMessage seen;
    // Held by pointer so that the frame can be built inside the wxTEST_DIALOG call, where the
    // message box appears, and still be examined after it.
    std::unique_ptr<FrameFixture> f;
    // One expectation stands for exactly one box: wxTEST_DIALOG reports a failure if it does not
    // come, and also if a further dialog opens.
    wxTEST_DIALOG(f.reset(new FrameFixture), ExpectMessage(wxID_OK, &seen));
    EXPECT_EQ(seen.message, "File not Found : data/icon.png");
    EXPECT_EQ(seen.caption, "Error");
    EXPECT_EQ(f->frame->GetIcons().GetIconCount(), 0u);
    EXPECT_EQ(f->probe.usbDevices().size(), 1u);
}

TEST(MainFrame, QuitClosesAtOnce)
{
    DataDir data;
    FrameFixture f;
    f.frame->ProcessCommand(wxID_EXIT);
    // Destroying a top-level window only queues it until the event loop is idle, so the pointer
    // can still be used here.
    EXPECT_TRUE(wxTheApp->IsScheduledForDestruction(f.frame));
}

TEST(AboutDialog, OpenedTwiceIsBuiltAfreshEachTime)
{
    DataDir data;
    FrameFixture f;
    SeenAbout first, second;
    wxTEST_DIALOG(f.frame->ProcessCommand(wxID_ABOUT), ExpectAbout(&first));
    wxTEST_DIALOG(f.frame->ProcessCommand(wxID_ABOUT), ExpectAbout(&second));
    EXPECT_EQ(first.shown, 1);
    EXPECT_EQ(second.shown, 1);

    for (const SeenAbout* seen : {&first, &second}) {
        EXPECT_EQ(seen->title, "About");
        // The size is the one given to the constructor; a call that fitted the dialog to its
        // contents would change it.
        EXPECT_EQ(seen->size, wxSize(475, 340)) << "not fitted to its contents";
        EXPECT_EQ(seen->pages, (std::vector<wxString>{"Developer", "License"}));
        EXPECT_EQ(seen->selection, 0);
        // Only the first three texts are fixed, in tree order: name, version, maker. The pages may
        // hold more.
        ASSERT_GE(seen->texts.size(), 3u);
        EXPECT_EQ(seen->texts[0], "Quillon");
        EXPECT_EQ(seen->texts[1], "Version 1.0.10");
        EXPECT_EQ(seen->texts[2], "Made by the Quillon project");
        EXPECT_EQ(seen->bitmaps, 2) << "icon and logo";
        EXPECT_EQ(seen->link, "https://quillon.example.org");
        EXPECT_TRUE(seen->hasOk);
        EXPECT_FALSE(seen->licenceEditable);
    }
}

TEST(AboutDialog, LicenceNotice)
{
    DataDir data;
    FrameFixture f;
    SeenAbout seen;
    wxTEST_DIALOG(f.frame->ProcessCommand(wxID_ABOUT), ExpectAbout(&seen));
    const std::string text = seen.licence.utf8_string();
    const std::string paragraphs[] = {
        "Quillon is free software: you can redistribute it and/or modify it under the terms of the GNU General "
        "Public License as published by the Free Software Foundation, either version 3 of the License, or (at "
        "your option) any later version.",
        "Quillon is distributed in the hope that it will be useful, but WITHOUT ANY WARRANTY; without even the "
        "implied warranty of MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU General Public "
        "License for more details.",
        "You should have received a copy of the GNU General Public License along with Quillon.  If not, see "
        "<https://www.gnu.org/licenses/>.",
    };
    // Each paragraph is one unbroken line and a blank line parts them, so wrapping is left to the
    // control. The double spaces after full stops count in the comparison.
    EXPECT_EQ(text, paragraphs[0] + "\n\n" + paragraphs[1] + "\n\n" + paragraphs[2]);
}

TEST(AboutDialog, HeaderLooks)
{
    DataDir data;
    MainFrame* none = nullptr;
    // Built without a parent and never shown: fonts, colours and sizer items can be read as soon
    // as the constructor is done.
    DialogAbout dialog(none, wxID_ANY, "About", wxDefaultPosition, wxSize(475, 340), wxDEFAULT_DIALOG_STYLE);
    const auto texts = childrenOf<wxStaticText>(&dialog);
    ASSERT_GE(texts.size(), 2u);
    const wxFont title = texts[0]->GetFont();
    EXPECT_EQ(title.GetPointSize(), 16);
    EXPECT_EQ(title.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(texts[0]->GetForegroundColour(), wxColour(0, 60, 118));
    const wxFont version = texts[1]->GetFont();
    EXPECT_EQ(version.GetPointSize(), 10);
    EXPECT_EQ(version.GetWeight(), wxFONTWEIGHT_BOLD);
    EXPECT_EQ(texts[1]->GetForegroundColour(), wxColour(69, 141, 196));

    // Icon 48 x 48 beside a column whose version line is 50 px in.
    const auto bitmaps = childrenOf<wxStaticBitmap>(&dialog);
    ASSERT_FALSE(bitmaps.empty());
    EXPECT_EQ(bitmaps[0]->GetSize(), wxSize(48, 48));
    // The true makes the search go down into nested sizers, since the version line sits in a
    // column inside the header.
    wxSizerItem* versionItem = dialog.GetSizer()->GetItem(texts[1], true);
    ASSERT_NE(versionItem, nullptr);
    EXPECT_EQ(versionItem->GetFlag(), wxLEFT);
    EXPECT_EQ(versionItem->GetBorder(), 50);
    // Searched without recursion, so the OK button must be a direct item of the dialog's top
    // sizer; nested deeper, it would give null.
    wxSizerItem* okItem = dialog.GetSizer()->GetItem(dialog.FindWindow(wxID_OK));
    ASSERT_NE(okItem, nullptr);
    EXPECT_EQ(okItem->GetFlag(), wxALIGN_RIGHT | wxRIGHT | wxBOTTOM);
}

TEST(AboutDialog, OkHasFocusWhenShown)
{
    DataDir data;
    FrameFixture f;
    DialogAbout dialog(f.frame, wxID_ANY, "About", wxDefaultPosition, wxSize(475, 340), wxDEFAULT_DIALOG_STYLE);
    dialog.Show();
    // The focus comes when the X server gets to it; on a busy machine, seconds.
    const wxLongLong deadline = wxGetLocalTimeMillis() + 20000;
    // Ends on focus or after 20 seconds. wxYield lets the pending events through, without which
    // focus could not arrive, and the short sleep keeps the loop from spinning. A timeout shows up
    // as a failure of the check below.
    while (wxWindow::FindFocus() != dialog.FindWindow(wxID_OK) && wxGetLocalTimeMillis() < deadline) {
        wxYield();
        wxMilliSleep(20);
    }
    EXPECT_EQ(wxWindow::FindFocus(), dialog.FindWindow(wxID_OK));
}

TEST(AboutDialog, MissingImagesAreReportedInOrderAtEachOpening)
{
    DataDir data;
    FrameFixture f;
    // Removed after the frame is built, so that the frame's own icon loads and no box appears
    // outside the expectations below.
    data.remove("data/icon.png");
    data.remove("data/orrin-logo.png");
    for (int opening = 1; opening <= 2; ++opening) {
        SeenMessage icon, logo;
        SeenAbout seen;
        // Expectations are met in the order given: icon box, logo box, then the dialog itself. So
        // both images must be looked for before the modal run starts, and again at the second
        // opening.
        wxTEST_DIALOG(f.frame->ProcessCommand(wxID_ABOUT), ExpectMessage(wxID_OK, &icon), ExpectMessage(wxID_OK, &logo),
                      ExpectAbout(&seen));
        EXPECT_EQ(icon.message, "File not Found : data/icon.png") << "opening " << opening;
        EXPECT_EQ(logo.message, "File not Found : data/orrin-logo.png") << "opening " << opening;
        EXPECT_EQ(seen.shown, 1);
        EXPECT_EQ(seen.bitmaps, 0) << "no icon, no logo";
        EXPECT_EQ(seen.texts.at(0), "Quillon");
    }
}

TEST(DeveloperPage, EmptyAddressAndLogoLeaveThemOut)
{
    DataDir data;
    data.remove("data/orrin-logo.png");
    FrameFixture f;
    // No search for an empty logo name, so no "File not Found" box either.
    PanelNoteBookAutors page(f.frame, wxID_ANY, "credit", wxString(), wxString(), wxDefaultPosition,
                             wxDefaultSize, wxTAB_TRAVERSAL);
    EXPECT_TRUE(childrenOf<wxHyperlinkCtrl>(&page).empty());
    EXPECT_TRUE(childrenOf<wxStaticBitmap>(&page).empty());
    // Just one label remains: no placeholder text stands in for the link or the picture.
    ASSERT_EQ(childrenOf<wxStaticText>(&page).size(), 1u);
}

TEST(Translation, CatalogChangesLabelsButKeepsShortcutAndVersionFollows)
{
    DataDir data;
    // A private catalog, not the machine's locale.
    ASSERT_EQ(wxTranslations::Get(), nullptr) << "the test program sets up no locale";
    wxTranslations* test = new wxTranslations;
    // Set takes ownership of the object, so there is no delete here; the Set(nullptr) at the end
    // frees it.
    wxTranslations::Set(test);
    // The prefix has to be known before AddCatalog, which does the file lookup.
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(QUILLON_TEST_LOCALE_DIR);
    test->SetLanguage("xx");
    ASSERT_TRUE(test->AddCatalog("trad"));
    {
        // The inner block destroys the frame before the catalog is taken away.
        FrameFixture f;
        wxMenuItem* showAll = showAllItem(f.frame);
        EXPECT_EQ(showAll->GetItemLabel(), "Tout montrer\tCtrl+A");
        std::unique_ptr<wxAcceleratorEntry> accel(showAll->GetAccel());
        ASSERT_TRUE(accel);
        EXPECT_EQ(accel->GetKeyCode(), 'A');
        SeenAbout seen;
        wxTEST_DIALOG(f.frame->ProcessCommand(wxID_ABOUT), ExpectAbout(&seen));
        EXPECT_EQ(seen.texts.at(0), "Kuilon");
        EXPECT_EQ(seen.texts.at(1), "Fersion 9.9-test");
        // The licence names the program three times, once per paragraph, and its English text has
        // no capital K. Three K's therefore mean that each mention became the translated name.
        EXPECT_EQ(std::count(seen.licence.begin(), seen.licence.end(), 'K'), 3) << seen.licence;
    }
    wxTranslations::Set(nullptr);
}

// Shrinks the frame to the size it calls its smallest, once with empty lists and once with full
// ones, then checks that every visible control lies inside the panel, keeps its minimum height and
// overlaps no other.
TEST(MainFrame, SmallestSizeKeepsEveryControlWholeAndApart)
{
    DataDir data;
    std::string many;
    // Twelve sticks, /dev/sdb to /dev/sdm, with long labels that press on both height and width.
    for (int i = 0; i < 12; ++i)
        many += "/dev/sd" + std::string(1, char('b' + i)) + "\nA stick with a rather long name, 64 GiB (/dev/sdx)\n";
    struct {
        const char* name;
        std::string sticks;
        std::string drives;
    } cases[] = {
        {"empty lists (hints)", "", ""},
        {"full lists", many, "/dev/sr0\nDVD drive\n/dev/sr1\nAnother DVD drive\n"},
    };
    for (const auto& c : cases) {
        data.listing("listUsb", c.sticks);
        data.listing("listDvdDrive", c.drives);
        FrameFixture f;
        // The argument is a floor: the frame may answer with more than 300 x 300 but not with
        // less.
        const wxSize smallest = f.frame->smallestUsableSize(wxSize(300, 300));
        EXPECT_GE(smallest.x, 300) << c.name;
        EXPECT_GE(smallest.y, 300) << c.name;
        f.frame->SetMinSize(smallest);
        // Asks for far less than the minimum just set, so the frame should stop at that minimum.
        f.frame->SetSize(wxSize(1, 1));
        // The window system applies a resize some time after the call, hence the wait.
        ASSERT_TRUE(waitFor([&] { return f.frame->GetSize() == smallest; }))
            << c.name << ": " << f.frame->GetSize().x << "x" << f.frame->GetSize().y;
        // Places the controls for the final size before their rectangles are read.
        f.frame->Layout();

        // Child rectangles are relative to the panel's client area, so the area starts at 0,0.
        const wxRect area(wxPoint(0, 0), f.panel->GetClientSize());
        std::vector<wxWindow*> shown;
        for (wxWindow* child : f.panel->GetChildren())
            if (child->IsShown())
                shown.push_back(child);
        ASSERT_EQ(shown.size(), 10u) << c.name
                                     << ": two texts, two radios, picker, facts line, two lists or hints, two buttons";
        for (std::size_t i = 0; i < shown.size(); ++i) {
            const wxRect rect = shown[i]->GetRect();
            const std::string what = wxString(shown[i]->GetClassInfo()->GetClassName()).utf8_string() + " " +
                                     shown[i]->GetLabel().utf8_string();
            EXPECT_TRUE(area.Contains(rect)) << c.name << ": " << what << " leaves the panel";
            // A sizer short of room can give a control less than its minimum while still keeping
            // it inside the panel, so height is checked apart.
            EXPECT_GE(rect.height, shown[i]->GetEffectiveMinSize().y) << c.name << ": " << what << " squeezed";
            // Starting at i + 1 compares each pair once: 45 pairs for 10 controls.
            for (std::size_t j = i + 1; j < shown.size(); ++j)
                EXPECT_FALSE(rect.Intersects(shown[j]->GetRect()))
                    << c.name << ": " << what << " overlaps " << shown[j]->GetLabel().utf8_string();
        }
    }
}
