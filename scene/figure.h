// A figure: a body and a companion model drawn with it on the same frame, as a player's
// hand-held weapon plays the body's frames. The companion takes the body's pose where it has the
// pose's frames (a companion with fewer frames is drawn on its own frames where they exist and
// left out on the rest), and it is fitted and drawn with the body under one camera, so the
// viewer and md2render draw the same figure. The pose and the fit are arithmetic (no OpenGL);
// DrawFigureUnderCamera is the drawing.
#pragma once

#include <cstdint>

#include "model/animation.h"
#include "model/model.h"
#include "model/pose.h"
#include "scene/camera.h"
#include "scene/fit.h"

struct FigurePart {
    const Model* model;           // null: nothing of this part is drawn
    unsigned int texture;         // 0 draws it lit and untextured
    const ModelVertex* vertices;  // the pose; null draws nothing of this part
};

// The companion's vertices for the body's pose: the same blend when it has both of the pose's
// frames, the first one's keyframe when it has only that, null when it has neither (or when
// the scratch does not fit it).
const ModelVertex* CompanionPoseVertices(const Model* companion, const Pose& pose,
                                         PoseScratch* scratch);

// The fit of every vertex of every frame of the animation, of the body and of the companion's
// frames of the same numbers (those it has); a null companion fits the body alone, as
// FitAnimation does.
ModelFit FitFigureAnimation(const Model* body, const Model* companion,
                            const ModelAnimation& animation, const double turn[9], int32_t width,
                            int32_t height);

// The body, then the companion, under the camera (DrawModelUnderCamera for each).
void DrawFigureUnderCamera(const FigurePart& body, const FigurePart& companion,
                           const ViewerCamera& camera);
