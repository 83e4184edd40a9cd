#ifndef QUILLON_GUI_SHORTENEDTEXT_H
#define QUILLON_GUI_SHORTENEDTEXT_H

#include <functional>
#include <wx/string.h>

/// Text made to fit a width by leaving out the middle of one part of it.
class ShortenedText {
public:
    /// Tells whether a text fits (measured in the control that shows it).
    using Fits = std::function<bool(const wxString& text)>;

    /// `head + body + tail` when it fits, else with the middle of `body`
    /// left out ("SanDisk Ul…SB 3.0"), keeping as much of it as fits; head
    /// and tail are always whole.
    static wxString middle(const wxString& head, const wxString& body, const wxString& tail, const Fits& fits);
};

#endif
