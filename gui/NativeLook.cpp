#include "gui/NativeLook.h"

#include <glib-object.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

// The GTK calls made here, declared by hand: the GTK development headers
// are not needed for so few, and these have not changed in all of GTK 3.
// The toolkit's headers name GtkWidget already; the other objects are
// only passed along.
extern "C" {
struct GtkAllocation {
    int x, y, width, height;
};
GType gtk_widget_get_type(void);
void gtk_widget_set_allocation(GtkWidget* widget, const GtkAllocation* allocation);
int gtk_widget_get_realized(GtkWidget* widget);
GtkWidget* gtk_dialog_get_widget_for_response(void* dialog, int response);
void* gtk_widget_get_style_context(GtkWidget* widget);
void gtk_style_context_add_class(void* context, const char* name);
}

namespace {

constexpr int gtkResponseOk = -5;
/// The style GTK's themes give a button whose action destroys something.
const char destructiveClass[] = "destructive-action";

gboolean onRealize(GSignalInvocationHint*, guint count, const GValue* values, gpointer data)
{
    if (count > 0 && G_VALUE_HOLDS_OBJECT(&values[0]))
        static_cast<const NativeLook::DestructiveOk*>(data)->realized(g_value_get_object(&values[0]));
    return TRUE; // stay for the next widget
}

} // namespace

void NativeLook::presetAllocation(wxWindow* topLevel)
{
    GtkWidget* widget = topLevel->GetHandle();
    // Once realized, GTK keeps the allocation itself.
    if (!widget || gtk_widget_get_realized(widget))
        return;
    const GtkAllocation size{0, 0, topLevel->GetSize().x, topLevel->GetSize().y};
    gtk_widget_set_allocation(widget, &size);
}

NativeLook::DestructiveOk::DestructiveOk(wxMessageDialog* dialog) : dialog(dialog)
{
    signal = g_signal_lookup("realize", gtk_widget_get_type());
    if (signal != 0)
        hook = g_signal_add_emission_hook(signal, 0, onRealize, this, nullptr);
}

NativeLook::DestructiveOk::~DestructiveOk()
{
    if (hook != 0)
        g_signal_remove_emission_hook(signal, hook);
}

void NativeLook::DestructiveOk::realized(void* widget) const
{
    if (widget == nullptr || widget != static_cast<void*>(dialog->GetHandle()))
        return;
    if (GtkWidget* ok = gtk_dialog_get_widget_for_response(widget, gtkResponseOk))
        gtk_style_context_add_class(gtk_widget_get_style_context(ok), destructiveClass);
}
