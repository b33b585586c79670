// md2info's entry point; the program is Md2InfoMain (run.cpp).
#include <cstdio>

#include "tools/md2info/md2info.h"

int main(int argc, char** argv) { return Md2InfoMain(argc, argv, stdout, stderr); }
