// A figure's pose and fit (see figure.h): arithmetic only.
#include "scene/figure.h"

#include <vector>

const ModelVertex* CompanionPoseVertices(const Model* companion, const Pose& pose,
                                         PoseScratch* scratch) {
    if (!companion || !companion->frames) return nullptr;
    const int32_t frames = companion->header.frameTotal;
    if (pose.frameFrom < 0 || pose.frameFrom >= frames) return nullptr;
    if (pose.frameTo < 0 || pose.frameTo >= frames)
        return companion->frames[pose.frameFrom].vertices;
    return PoseVertices(companion, pose, scratch);
}

ModelFit FitFigureAnimation(const Model* body, const Model* companion,
                            const ModelAnimation& animation, const double turn[9], int32_t width,
                            int32_t height) {
    std::vector<Vec3> positions;
    for (const Model* model : {body, companion}) {
        if (model && model->frames && animation.frameCount > 0 && model->header.vertexCount > 0)
            AppendFramePositions(model, animation.firstFrame, animation.frameCount, &positions);
    }
    return FitPositions(positions, turn, width, height);
}
