// The window's OpenGL rendering context. SetupContext takes the window's device context into
// app.hDC, sets the pixel format, creates the rendering context into app.hRC and makes it current
// on the calling thread; ReleaseContext undoes all of it at shutdown. Both read app.hWnd.
#pragma once

// Returns 1 when the rendering context is current. Returns 0 after the first step that failed,
// once the user has closed the box naming it; nothing done before is undone (ReleaseContext
// does that).
int SetupContext();

// Makes no context current, deletes app.hRC and releases app.hDC: three calls made whatever
// state SetupContext left, their results ignored. Runs on every way out after SetupContext.
void ReleaseContext();
