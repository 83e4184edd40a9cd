/* Starts a command and prints how many milliseconds pass until a top-level
 * window with the given title is mapped on the X display, then ends the
 * command. Used to time program start-up under Xvfb (no window manager, so
 * top-level windows are children of the root window). */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

static int hasTitle(Display* display, Window window, const char* title)
{
    char* name = NULL;
    int match = XFetchName(display, window, &name) && name && strcmp(name, title) == 0;
    if (name)
        XFree(name);
    return match;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: %s TITLE COMMAND [ARG...]\n", argv[0]);
        return 2;
    }
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "no X display\n");
        return 2;
    }
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);

    const double start = nowMs();
    pid_t child = fork();
    if (child == 0) {
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    double elapsed = -1;
    const double deadline = start + 30000;
    while (elapsed < 0 && nowMs() < deadline) {
        /* Wait for the next event no longer than the deadline: a program
         * that never maps its window must not hang the benchmark. */
        if (!XPending(display)) {
            struct pollfd connection = {ConnectionNumber(display), POLLIN, 0};
            if (poll(&connection, 1, (int)(deadline - nowMs()) + 1) <= 0)
                continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == MapNotify && hasTitle(display, event.xmap.window, argv[1]))
            elapsed = nowMs() - start;
    }
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(display);
    if (elapsed < 0) {
        fprintf(stderr, "window \"%s\" never appeared\n", argv[1]);
        return 1;
    }
    printf("%.1f\n", elapsed);
    return 0;
}
