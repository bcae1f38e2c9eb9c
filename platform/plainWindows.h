#pragma once

class QWidget;

namespace platform {

// Before the first window is made. Where making a window that can hold OpenGL views
// loads the graphics driver (X11: GLX and Mesa, ~40 ms of every start), the windows
// are made plain until one of them needs OpenGL.
void makeWindowsPlain();

// Lets `holder`, a widget inside a window made plain, and every window made from
// now on, hold OpenGL views: the holder gets a native window of its own.
void allowOpenGlIn(QWidget* holder);

}  // namespace platform
