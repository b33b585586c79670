// The drawing of one frame, or of one pose, of a loaded model in OpenGL immediate mode. The
// model is only read; nothing is cached or allocated, and no OpenGL state is set beyond what
// glBegin, glTexCoord2f, glNormal3f, glVertex3f and glEnd leave behind.
#pragma once

#include "model/model.h"

// Draws frame frameIndex of the model, with the rendering context current and outside
// glBegin/glEnd; the caller has set the transform, the texture, lighting and culling.
// - With a command list: each strip and each fan as its own glBegin/glEnd pair, and for each
//   vertex glTexCoord2f(s, -t), glNormal3f(normal), glVertex3f(position), s and t read from the
//   list and the vertex from the frame.
// - Without one (the reader drops absent or broken lists): the triangle list as one
//   GL_TRIANGLES primitive with the same three calls per corner, in the corners' order; a
//   corner's texture coordinate is ((s + 0.5) / skinWidth, (t + 0.5) / skinHeight) of its
//   texture-coordinate record, which is what files that carry both store in their command list.
//   A corner whose record index is out of range, or a skin width or height that is not
//   positive, gets the texture coordinate (0, 0).
// A null model, a model without frames (not loaded) or a frameIndex outside 0 to frameTotal - 1
// draws nothing and makes no OpenGL call.
void DrawModelFrame(const Model* model, int frameIndex);

// Draws the model's strips and fans (or its triangle list) exactly as DrawModelFrame does, with
// the positions and normals taken from vertices (header.vertexCount records: a frame's own, or a
// pose blended into scratch) in place of a frame's. A null model, a model without frames or
// null vertices draws nothing and makes no OpenGL call.
void DrawModelVertices(const Model* model, const ModelVertex* vertices);
