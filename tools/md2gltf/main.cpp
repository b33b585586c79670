// md2gltf: converts an MD2 model, every frame and animation, to glTF 2.0.
//
//   md2gltf MODEL.md2 [--skin IMAGE | --no-skin] [--fps N] [--units file|view] [--quantize]
//   [--force]
//           [--weapon FILE|none] -o OUT.glb|OUT.gltf
//
// Exit status: 0 written, 1 bad input or a failed write (the message names the file and the
// reason; no output file is left), 2 bad usage.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/number.h"
#include "tools/md2gltf/convert.h"

namespace {

const int kWritten = 0;
const int kBadInput = 1;
const int kBadUsage = 2;

const char kUsage[] =
    "usage: md2gltf MODEL.md2 [--skin IMAGE | --no-skin] [--fps N] [--units file|view]\n"
    "               [--quantize] [--force] [--weapon FILE|none] -o OUT.glb|OUT.gltf\n"
    "Converts an MD2 model to glTF 2.0: frame 0 is the mesh, every frame k is morph target k,\n"
    "and each named animation of the frames plays as a weights animation.\n"
    "  --skin IMAGE   embed this image (TGA, PCX, PNG, JPEG, BMP) as the texture (a PNG or\n"
    "                 JPEG as it is, the others as PNG);\n"
    "                 without it the skin is looked for as the viewer looks for it\n"
    "  --no-skin      a plain grey material\n"
    "  --fps N        keyframes per second of the animations, 0.01 to 1000 (default 10)\n"
    "  --units file   positions as stored in the file (default)\n"
    "  --units view   positions scaled as the viewer shows them, into a 2-unit box\n"
    "  --quantize     16-bit positions and 8-bit normals (KHR_mesh_quantization): about half\n"
    "                 the size, for readers that take the extension\n"
    "  --force        write an output larger than 64 times the model plus 64 MB\n"
    "  --weapon FILE  a player's hand-held weapon as a second mesh with its own skin, played\n"
    "                 on the body's frames in every animation (its last frame held where it has\n"
    "                 fewer); default: a tris.md2's weapon.md2, beside it, in its archive or\n"
    "                 in the game's layers;\n"
    "                 --weapon none: the body alone\n"
    "  -o OUT         .glb for one binary file, .gltf for JSON with the data embedded\n";

int Usage(const char* problem) {
    if (problem) std::fprintf(stderr, "md2gltf: %s\n", problem);
    std::fputs(kUsage, stderr);
    return kBadUsage;
}

// From 0.01 (a keyframe every 100 s) to 1000: below that, key times of long models pass what a
// float holds, and JSON has no infinity.
bool ParseFramesPerSecond(const char* text, double* fps) {
    double value = 0;  // plain decimal: no "0x10", no exponent, no spaces
    if (!ParseDecimalNumber(text, &value) || !(value >= 0.01) || value > 1000) return false;
    *fps = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    ConvertRequest request;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            std::fputs(kUsage, stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kWritten : kBadInput;
        } else if (std::strcmp(arg, "--version") == 0) {
            std::fputs("md2gltf " MD2VIEW_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 && !std::ferror(stdout) ? kWritten : kBadInput;
        } else if (std::strcmp(arg, "--skin") == 0 && hasValue) {
            request.skinPath = argv[++i];
        } else if (std::strcmp(arg, "--no-skin") == 0) {
            request.noSkin = true;
        } else if (std::strcmp(arg, "--fps") == 0 && hasValue) {
            if (!ParseFramesPerSecond(argv[++i], &request.framesPerSecond))
                return Usage("--fps takes a number from 0.01 to 1000");
        } else if (std::strcmp(arg, "--units") == 0 && hasValue) {
            const char* units = argv[++i];
            if (std::strcmp(units, "file") == 0)
                request.units = GltfUnits::file;
            else if (std::strcmp(units, "view") == 0)
                request.units = GltfUnits::view;
            else
                return Usage("--units takes file or view");
        } else if (std::strcmp(arg, "--quantize") == 0) {
            request.quantize = true;
        } else if (std::strcmp(arg, "--force") == 0) {
            request.force = true;
        } else if (std::strcmp(arg, "--weapon") == 0 && hasValue) {
            const char* weapon = argv[++i];
            request.noWeapon = std::strcmp(weapon, "none") == 0;
            request.weaponPath = request.noWeapon ? "" : weapon;
        } else if (std::strcmp(arg, "-o") == 0 && hasValue) {
            request.outputPath = argv[++i];
        } else if (arg[0] == '-' && arg[1] != '\0') {
            return Usage((std::string("unknown or incomplete option ") + arg).c_str());
        } else if (request.modelPath.empty()) {
            request.modelPath = arg;
        } else {
            return Usage("only one model at a time");
        }
    }
    if (request.modelPath.empty()) return Usage("no model given");
    if (request.outputPath.empty()) return Usage("no output given (-o OUT.glb or OUT.gltf)");
    if (!IsGltfPath(request.outputPath)) return Usage("the output must end in .glb or .gltf");
    if (request.noSkin && !request.skinPath.empty())
        return Usage("--skin and --no-skin exclude each other");

    std::string message, note;
    if (!ConvertModel(request, &message, &note)) {
        std::fprintf(stderr, "md2gltf: %s\n", message.c_str());
        return kBadInput;
    }
    if (!note.empty()) std::fprintf(stderr, "md2gltf: %s\n", note.c_str());
    return kWritten;
}
