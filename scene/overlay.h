// The screen-space overlay mode: window pixels with the origin at the lower-left corner, no
// lighting, no depth test, alpha blending. BeginOverlay saves all attribute state and both
// matrices; EndOverlay restores them. The pair does not nest.
#pragma once

void BeginOverlay(int width, int height);
void EndOverlay();
