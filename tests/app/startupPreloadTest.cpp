#include "app/StartupPreload.h"

#include <dlfcn.h>
#include <glib-object.h>
#include <gtest/gtest.h>

// The preload thread runs while the toolkit initialises its classes. An
// object type made there can deadlock that start (the type system takes its
// locks in the other order), so it loads libraries and makes no types.
TEST(StartupPreload, LoadsTheSvgLibraryAndMakesNoObjectTypes)
{
    {
        StartupPreload preload;
        preload.wait();
    }
    for (const char* type : {"GdkPixbuf", "GdkPixbufLoader", "GdkPixbufAnimation", "RsvgHandle"})
        EXPECT_EQ(g_type_from_name(type), G_TYPE_INVALID) << type << " was made off the main thread";
    void* svg = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(svg, nullptr) << "the SVG library was not loaded";
    if (svg)
        dlclose(svg);
}
