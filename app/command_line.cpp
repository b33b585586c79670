// The viewer's command line; see command_line.h. An unknown option, a missing value, a second
// model or a second --skin is bad usage, named in the message before the usage.
#include "app/command_line.h"

#include <cstdio>
#include <cstring>

namespace {

const char* const usage =
    "usage: md2view [MODEL] [--skin IMAGE]\n"
    "  MODEL         an MD2 file to show (default: tris.md2 with base.tga),\n"
    "                or ARCHIVE:PATH, a model inside a .pak, .pk3 or .zip\n"
    "  --skin IMAGE  the skin image to draw the model with\n"
    "  --help        show this text\n"
    "  --version     show the version\n";

const char* const controls =
    "keys:\n"
    "  Space         play / pause (a stopped animation plays again)\n"
    "  Left, Right   the keyframe before / after, paused\n"
    "  Up, Down      the animation before / after (also Page Up, Page Down)\n"
    "  +, -          double / halve the rate\n"
    "  Home          the first keyframe\n"
    "  F             fit the animation in the window\n"
    "  R             back to the fixed view\n"
    "  W             wireframe on / off\n"
    "  S, Shift+S    the next / previous skin\n"
    "  ], [          the next / previous model of the folder or archive\n"
    "                (also N, P)\n"
    "  V             a player's weapons: the hand-held one, each w_*.md2, none\n"
    "  H, F1         this table on / off\n"
    "  Escape        quit\n"
    "mouse:\n"
    "  left drag     turn the model\n"
    "  right drag    move it (also the middle button)\n"
    "  wheel         nearer / farther\n"
    "  drop a file   open a model (an archive: its first model), or put an\n"
    "                image on it as its skin\n";

const char* const versionLine = "md2view " MD2VIEW_VERSION "\n";

CommandLineOutcome Refuse(char* message, size_t size, const char* what, const char* argument) {
    std::snprintf(message, size, "md2view: %s '%s'\n%s", what, argument, usage);
    return CommandLineOutcome::badUsage;
}

}  // namespace

const char* ViewerUsage() { return usage; }

const char* ViewerControls() { return controls; }

CommandLineOutcome ParseCommandLine(int argc, const char* const* argv, ViewerOptions* options,
                                    char* message, size_t size) {
    *options = ViewerOptions{};
    if (size > 0) message[0] = '\0';
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        if (std::strcmp(argument, "--help") == 0 || std::strcmp(argument, "-h") == 0) {
            std::snprintf(message, size, "%s%s", usage, controls);
            return CommandLineOutcome::help;
        }
        if (std::strcmp(argument, "--version") == 0) {
            std::snprintf(message, size, "%s", versionLine);
            return CommandLineOutcome::version;
        }
        if (std::strcmp(argument, "--skin") == 0) {
            if (i + 1 >= argc) return Refuse(message, size, "missing value after", argument);
            if (options->skin) return Refuse(message, size, "a second skin", argv[i + 1]);
            options->skin = argv[++i];
            continue;
        }
        // "-" alone is no option, but no file either: refused like an unknown option.
        if (argument[0] == '-') return Refuse(message, size, "unknown option", argument);
        if (options->model) return Refuse(message, size, "a second model", argument);
        options->model = argument;
    }
    return CommandLineOutcome::run;
}

const char* FileNameOfPath(const char* path) {
    const char* name = path;
    for (const char* p = path; *p; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}
