// The start-up measures' product side as a program of its own, linked as the client is (and
// not to the test support or the benchmarks' bare sides): bench_speed starts it beside the
// bare programs. Run by hand, it prints "frame" once the login window's first frame is out
// (VISITAS_BENCH_STAGES=1 prints the stages); with --login-ready SETTINGS, it starts as the
// client does with those settings and prints "ready" once the login is ready for its user.
#include "bench/StartupChild.h"

#include <cstring>

int main(int argc, char **argv) {
    if (argc > 2 && std::strcmp(argv[1], "--login-ready") == 0)
        return loginReady(argc, argv, QString::fromLocal8Bit(argv[2]));
    return loginFirstFrame(argc, argv);
}
