// floor: the least a picture window can do. Maps a 248x424 window, puts one
// 184x181 image in it on each exposure, and ends when asked to close. What
// the X server and process start cost alone, for scale.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdlib>

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 1;
    int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, 248, 424, 0, 0, 0xF0F0F0);
    XStoreName(display, window, "floor");
    Atom delete_window = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &delete_window, 1);
    XSelectInput(display, window, ExposureMask);

    int const width = 184;
    int const height = 181;
    auto* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(width) * height * 4));
    XImage* image = XCreateImage(display, DefaultVisual(display, screen), static_cast<unsigned>(DefaultDepth(display, screen)),
        ZPixmap, 0, data, width, height, 32, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x)
            XPutPixel(image, x, y, 0x33CC33);
    }
    GC gc = XCreateGC(display, window, 0, nullptr);
    XMapWindow(display, window);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == Expose && event.xexpose.count == 0)
            XPutImage(display, window, gc, image, 0, 0, 16, 224, width, height);
        else if (event.type == ClientMessage && static_cast<Atom>(event.xclient.data.l[0]) == delete_window)
            break;
    }
    XDestroyImage(image);
    XCloseDisplay(display);
    return 0;
}
