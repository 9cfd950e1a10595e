// The bare dialog of the start-up measure as a program of its own, linked to Qt Widgets alone:
// it loads none of the libraries the client links besides (charts, printing). bench_speed
// starts it beside the client's start-up; run by hand, it prints "frame" once its first frame
// is out.
#include "bench/FirstFrame.h"

int main(int argc, char **argv) {
    firstframe::clock().start();
    firstframe::FrameApp app(argc, argv);
    return firstframe::showBareDialog(app);
}
