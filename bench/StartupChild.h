#pragma once

// The product side of the start-up measures: the client's start as its main runs it (the
// start-up thread, the application, the theme, the data module, the login window), up to the
// login window's first frame, when it prints "frame" and ends. It never connects.
int loginFirstFrame(int argc, char **argv);
