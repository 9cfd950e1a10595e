// The start-up measure's bare side that shows text, as a program of its own linked to Qt
// Widgets alone: a dialog with the login window's texts, in its faces and sizes, laid out in
// one plain column. bench_speed starts it beside the client's start-up; run by hand, it
// prints "frame" once its first frame is out.
#include "bench/FirstFrame.h"

int main(int argc, char **argv) {
    firstframe::clock().start();
    firstframe::FrameApp app(argc, argv);
    return firstframe::showBareTextDialog(app);
}
