// The CPU the real Linux viewer uses, as a share of wall time, in three states:
//
//   idle/paused        md2view tris.md2, then Space: a paused viewer waits for events
//   idle/playing       md2view tris.md2 playing: the interactive mode swaps with vsync
//   idle/no-argument   md2view alone: the program without arguments, whose loop never waits
//
// Each state runs the viewer on an Xvfb of this program's own (as the end-to-end tests do,
// Mesa's software OpenGL) from a temporary folder holding the three default assets; Space goes
// through xdotool to the focused window. One iteration is one second of wall time; the counter
// cpu_per_wall is the process's user and system time (from /proc) over the wall time of all
// iterations: 1.0 is one busy core. Processes started here are ended by their ids.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

std::string display;  // ":N" of the Xvfb started in main
std::string workFolder;

// Starts a program with arguments, the display set, in folder; its id, or -1.
pid_t Spawn(const std::vector<std::string>& command, const std::string& folder,
            posix_spawn_file_actions_t* actions = nullptr) {
    std::vector<char*> argv;
    for (const std::string& a : command) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<std::string> environment;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) environment.push_back(*e);
    environment.push_back("DISPLAY=" + display);
    std::vector<char*> envp;
    for (std::string& e : environment) envp.push_back(&e[0]);
    envp.push_back(nullptr);
    const fs::path before = fs::current_path();
    if (!folder.empty()) fs::current_path(folder);
    pid_t pid = -1;
    const int failed = posix_spawnp(&pid, argv[0], actions, nullptr, argv.data(), envp.data());
    fs::current_path(before);
    return failed ? -1 : pid;
}

// Runs a command to its end; its standard output, or "" when it failed.
std::string Run(const std::vector<std::string>& command) {
    int out[2];
    if (pipe(out) != 0) return "";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const pid_t pid = Spawn(command, "", &actions);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    ssize_t n;
    while (pid > 0 && (n = read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (pid <= 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return "";
    return text;
}

void Stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status;
    for (int i = 0; i < 50; ++i) {
        if (waitpid(pid, &status, WNOHANG) == pid) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
}

// Xvfb on the first free display, which it writes to the pipe given by -displayfd.
pid_t StartXvfb() {
    int numbers[2];
    if (pipe(numbers) != 0) return -1;
    const pid_t pid = Spawn({"Xvfb", "-displayfd", std::to_string(numbers[1]), "-screen", "0",
                             "1024x768x24", "-nolisten", "tcp", "-noreset"},
                            "");
    close(numbers[1]);
    std::string number;
    char c;
    while (pid > 0 && read(numbers[0], &c, 1) == 1 && c != '\n') number += c;
    close(numbers[0]);
    if (number.empty()) {
        Stop(pid);
        return -1;
    }
    display = ":" + number;
    return pid;
}

double CpuSeconds(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    long long user = 0, system = 0;
    for (int i = 3; fields >> field; ++i) {  // field 3 is the state
        if (i == 14) user = std::atoll(field.c_str());
        if (i == 15) {
            system = std::atoll(field.c_str());
            break;
        }
    }
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

// The id of the visible window named exactly title, waiting up to 10 s; "" when none came.
std::string WindowNamed(const std::string& title) {
    for (int i = 0; i < 100; ++i) {
        const std::string found =
            Run({"xdotool", "search", "--onlyvisible", "--name", "^" + title + "$"});
        if (!found.empty()) return found.substr(0, found.find('\n'));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return "";
}

void Measure(benchmark::State& state, const std::vector<std::string>& arguments,
             const std::string& title, bool pause) {
    std::vector<std::string> command = {(fs::path(workFolder) / "md2view").string()};
    command.insert(command.end(), arguments.begin(), arguments.end());
    const pid_t viewer = Spawn(command, workFolder);
    const std::string window = viewer > 0 ? WindowNamed(title) : "";
    if (window.empty()) {
        Stop(viewer);
        state.SkipWithError("the viewer's window did not appear");
        return;
    }
    if (pause) {
        Run({"xdotool", "windowfocus", "--sync", window});
        Run({"xdotool", "key", "--window", window, "space"});
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // past start-up and the key
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const double before = CpuSeconds(viewer);
        const auto start = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        cpu += CpuSeconds(viewer) - before;
        wall += elapsed;
        state.SetIterationTime(elapsed);
    }
    Stop(viewer);
    state.counters["cpu_per_wall"] = wall > 0 ? cpu / wall : 0;
}

void BM_Paused(benchmark::State& state) { Measure(state, {"tris.md2"}, "tris.md2", true); }
void BM_Playing(benchmark::State& state) { Measure(state, {"tris.md2"}, "tris.md2", false); }
void BM_NoArgument(benchmark::State& state) { Measure(state, {}, "OpenGL", false); }

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    char folder[] = "/tmp/md2view_idle_XXXXXX";
    if (!mkdtemp(folder)) {
        std::perror("idle_bench: a temporary folder");
        return 1;
    }
    workFolder = folder;
    std::error_code error;
    for (const char* name :
         {"md2view", "libfont.so", "libtga.so", "tris.md2", "base.tga", "font.tga"})
        fs::copy_file(fs::path(MD2VIEW_BIN_DIR) / name, fs::path(workFolder) / name, error);
    if (error) {
        std::fprintf(stderr, "idle_bench: cannot copy the viewer from %s: %s\n", MD2VIEW_BIN_DIR,
                     error.message().c_str());
        return 1;
    }
    const pid_t server = StartXvfb();
    if (server <= 0) {
        std::fprintf(stderr, "idle_bench: Xvfb did not start\n");
        fs::remove_all(workFolder, error);
        return 1;
    }
    for (const auto& [name, function] :
         {std::pair{"idle/paused", BM_Paused}, std::pair{"idle/playing", BM_Playing},
          std::pair{"idle/no-argument", BM_NoArgument}})
        benchmark::RegisterBenchmark(name, function)
            ->UseManualTime()
            ->Iterations(3)
            ->Unit(benchmark::kSecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Stop(server);
    fs::remove_all(workFolder, error);
    return 0;
}
