// The animation table in text and JSON. Names come from the grouping: printable ASCII, or "#N"
// for frames whose names are empty or unprintable, so the text needs no escaping; the JSON
// escapes them all the same.
#include "tools/md2info/animations.h"

#include <string>
#include <vector>

#include "model/animation.h"

namespace {

// The same escaping as md2info's JSON strings for what a group name can hold: printable ASCII.
std::string JsonName(const char* name) {
    std::string text = "\"";
    for (const char* c = name; *c; ++c) {
        if (*c == '"' || *c == '\\') text += '\\';
        text += *c;
    }
    return text + "\"";
}

}  // namespace

void WriteAnimationTableText(const Model& model, FILE* out) {
    const std::vector<ModelAnimation> animations = GroupAnimations(&model);
    std::fprintf(out, "  animations (%zu)\n", animations.size());
    if (animations.empty()) return;
    std::fprintf(out, "    %-15s  %5s  %5s  %s\n", "name", "first", "count", "plays");
    for (const ModelAnimation& a : animations) {
        std::fprintf(out, "    %-15s  %5d  %5d  %s\n", a.name, int(a.firstFrame),
                     int(a.frameCount), a.loops ? "loops" : "once");
    }
}

void WriteAnimationTableJson(const Model& model, FILE* out) {
    const std::vector<ModelAnimation> animations = GroupAnimations(&model);
    std::fprintf(out, ",\n    \"animations\": [");
    for (size_t i = 0; i < animations.size(); ++i) {
        const ModelAnimation& a = animations[i];
        std::fprintf(out, "%s\n      {\"name\": %s, \"firstFrame\": %d, \"frameCount\": %d, "
                          "\"loops\": %s}",
                     i ? "," : "", JsonName(a.name).c_str(), int(a.firstFrame),
                     int(a.frameCount), a.loops ? "true" : "false");
    }
    std::fprintf(out, "%s]", animations.empty() ? "" : "\n    ");
}
