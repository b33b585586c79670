// Drawing a figure (see figure.h): each part as the viewer draws a model under its camera.
#include "scene/figure.h"

void DrawFigureUnderCamera(const FigurePart& body, const FigurePart& companion,
                           const ViewerCamera& camera) {
    DrawModelUnderCamera(body.model, body.texture, body.vertices, camera);
    if (companion.model && companion.vertices)
        DrawModelUnderCamera(companion.model, companion.texture, companion.vertices, camera);
}
