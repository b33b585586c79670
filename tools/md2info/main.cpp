// md2info's entry point; the program is Md2InfoMain (run.cpp). Standard output is closed here
// and its close checked: the last bytes of a report may only reach the file then.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/md2info/md2info.h"

int main(int argc, char** argv) {
    int status = Md2InfoMain(argc, argv, stdout, stderr);
    errno = 0;
    if (std::fclose(stdout) != 0 && status != 1) {
        std::fprintf(stderr, "md2info: cannot write the report: %s\n",
                     errno ? std::strerror(errno) : "closing the output failed");
        status = 1;
    }
    return status;
}
