#ifndef QUILLON_APP_EARLYFONTSETUP_H
#define QUILLON_APP_EARLYFONTSETUP_H

#include <thread>

/// Loads the system's font configuration on a thread of its own from the
/// moment it is made, so the toolkit's initialisation runs meanwhile: the
/// window's first text would otherwise wait for it. The destructor waits
/// for the thread; when no thread can be started, fonts load on first use.
class EarlyFontSetup {
public:
    EarlyFontSetup();
    ~EarlyFontSetup();
    EarlyFontSetup(const EarlyFontSetup&) = delete;
    EarlyFontSetup& operator=(const EarlyFontSetup&) = delete;

private:
    std::thread loader;
};

#endif
