#ifndef QUILLON_APP_STARTUPPRELOAD_H
#define QUILLON_APP_STARTUPPRELOAD_H

#include <thread>

/// Loads, on a thread of its own from the moment it is made, what the first
/// window would otherwise wait for, while the toolkit initialises: the SVG
/// library, the system's font configuration and the toolkit's table of
/// languages. It makes no object types: see loadSvgLibrary. When no thread
/// can be started, each loads on first use as it would anyway.
class StartupPreload {
public:
    StartupPreload();
    /// Waits for the thread; call it before the toolkit's locale is set up,
    /// which reads the table of languages.
    void wait();
    ~StartupPreload();
    StartupPreload(const StartupPreload&) = delete;
    StartupPreload& operator=(const StartupPreload&) = delete;

private:
    std::thread loader;
};

#endif
