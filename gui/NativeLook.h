#ifndef QUILLON_GUI_NATIVELOOK_H
#define QUILLON_GUI_NATIVELOOK_H

class wxMessageDialog;
class wxWindow;

/// The few things done to the GTK widgets under the toolkit's windows,
/// where the toolkit has no word for them.
class NativeLook {
public:
    /// Gives a top-level window its own size as GTK's first allocation,
    /// before it is first shown. The toolkit otherwise leaves a 2 x 1
    /// placeholder there while it waits for the window manager's frame
    /// extents, and GTK lays the menu bar out into it with a critical
    /// warning ("gtk_distribute_natural_allocation ... extra_space >= 0").
    static void presetAllocation(wxWindow* topLevel);

    /// While it lives, the OK button of `dialog` gets GTK's destructive
    /// style ("destructive-action", red in the usual themes) as soon as GTK
    /// builds the dialog, which the toolkit does in ShowModal.
    class DestructiveOk {
    public:
        explicit DestructiveOk(wxMessageDialog* dialog);
        ~DestructiveOk();
        DestructiveOk(const DestructiveOk&) = delete;
        DestructiveOk& operator=(const DestructiveOk&) = delete;

        /// Styles the button if `widget` is the dialog's (from GTK's hook).
        void realized(void* widget) const;

    private:
        wxMessageDialog* dialog;
        unsigned signal = 0;
        unsigned long hook = 0;
    };
};

#endif
