// The start-up measure's product side as a program of its own, linked as the client is (and
// not to the test support or the benchmarks' bare sides): bench_speed starts it beside the
// bare dialog program. Run by hand, it prints "frame" once the login window's first frame is
// out (VISITAS_BENCH_STAGES=1 prints the stages).
#include "bench/StartupChild.h"

int main(int argc, char **argv) {
    return loginFirstFrame(argc, argv);
}
