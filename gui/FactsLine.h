#ifndef QUILLON_GUI_FACTSLINE_H
#define QUILLON_GUI_FACTSLINE_H

#include <functional>
#include <memory>
#include <string>
#include <wx/panel.h>

class MediaFacts;
class MediumInspection;
class wxActivityIndicator;
class wxStaticText;

/// The line under the source: a spinner while the installer looks at the
/// chosen medium (in the background, the window going on), then what the
/// medium is, or why it cannot tell.
class FactsLine : public wxPanel {
public:
    /// `changed` is called whenever facts come in.
    FactsLine(wxWindow* parent, std::function<void()> changed);
    ~FactsLine() override;

    /// Starts looking at `source` (bytes, as the installer takes it) unless
    /// this line already looks at it, or `again`; a look still running at
    /// another source is stopped. An empty source clears the line.
    void lookAt(const std::string& source, bool again = false);

    /// The facts of `source`, once they are in; null otherwise.
    const MediaFacts* factsOf(const std::string& source) const;
    /// Whether the installer is looking at `source` right now.
    bool lookingAt(const std::string& source) const;

    /// Nothing here takes the keyboard: Tab goes past the line.
    bool AcceptsFocus() const override { return false; }
    bool AcceptsFocusFromKeyboard() const override { return false; }

    wxStaticText* text() const { return line; }
    wxActivityIndicator* spinner() const { return busy; }

private:
    void show();

    std::function<void()> changed;
    std::unique_ptr<MediumInspection> inspection;
    wxActivityIndicator* busy = nullptr;
    wxStaticText* line = nullptr;
};

#endif
