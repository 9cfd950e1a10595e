#pragma once

class QTextStream;

// The start-up to a login the user can use, printed with bench_speed's lines:
//
//   startup-login-ready: product X ms, bare Y ms, ratio Z
//       a fresh process from its start until the login is ready for its user (LoginReady):
//       the login window's first frame on the screen, its version check answered by the
//       server (the public account, over TLS checked against the server's authority, the
//       settings read from a Conexao.ini as the client reads them), and a key typed then taken
//       by the CPF entry. The product is the client's start (bench_startup --login-ready); the
//       bare side, a program linked as the client is that shows the login's texts in their
//       faces and sizes and reads the same version row with plain Connector/C
//       (bench_bare_login).
//
//   startup-ab-DEVICE: with X ms, without Y ms, gain G ms (...)
//       the same product against the login program built without one of the client's start-up
//       devices (bench_startup_without_*), fresh processes alternating: the median of each
//       side, and the median of the paired differences (without less with) with its 95%
//       interval and quartiles. A device is kept when it gains 3 ms or more.
//
// Both run on the X11 platform, on the display named by DISPLAY or, without one, on an Xvfb
// server of 1920 x 1080 started for the measure (the first free display from :43 on).
namespace StartupBench {

void run(QTextStream &out);

} // namespace StartupBench
