/*
 * Shortens a text by a binary search over how many characters of its body to keep, asking the
 * caller's test at each step. This relies on a text with fewer characters kept fitting whenever a
 * longer one does.
 */
#include "gui/ShortenedText.h"

wxString ShortenedText::middle(const wxString& head, const wxString& body, const wxString& tail, const Fits& fits)
{
    const wxString whole = head + body + tail;
    if (fits(whole))
        return whole;
    static const wxString ellipsis = wxString::FromUTF8("\xe2\x80\xa6");
    // The most characters of the body, half from each end, that still fit.
    auto keeping = [&](std::size_t kept) {
        // An odd count gives the extra character to the start: 5 keeps 3 from the left and 2 from
        // the right.
        return head + body.Left((kept + 1) / 2) + ellipsis + body.Right(kept / 2) + tail;
    };
    std::size_t low = 0, high = body.size();
    while (low < high) {
        // Rounded up, so that low = middle always moves on; with low 3 and high 4, rounding down
        // would try 3 forever.
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(keeping(middle)))
            low = middle;
        else
            high = middle - 1;
    }
    // If nothing fits, low is 0 and the result is head, ellipsis and tail, even when that is too
    // wide.
    return keeping(low);
}
