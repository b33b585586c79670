// The view projection that follows the window's client size.
#pragma once

// Sets the viewport and the 90-degree perspective projection for a client area of width by
// height pixels (a height of 0 is taken as 1) and leaves GL_MODELVIEW current with the identity.
void ResizeView(int width, int height);
