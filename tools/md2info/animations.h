// The animation table of a model (name, first frame, frame count, whether it loops), as md2info
// prints it in its text and JSON reports and md2render prints it for --list.
#pragma once

#include <cstdio>

#include "model/model.h"

// "  animations (N)" then a heading and one line per animation, indented for md2info's report.
void WriteAnimationTableText(const Model& model, FILE* out);

// ",\n    \"animations\": [...]": one object per animation, to follow another member of the
// report's object.
void WriteAnimationTableJson(const Model& model, FILE* out);
