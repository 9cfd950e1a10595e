#pragma once

#include <QString>
#include <QtGlobal>

// The client's log: what its connections did (servers tried, a move to another server, a
// statement lost and how it was settled) and the errors met, for whoever has to find out later
// why a save failed. The messages of the logging categories whose names begin with "visitas."
// go to the file, one time-stamped line each; every other message goes where it went before.
// Nothing that reaches the log may carry a password or any other secret: the lines are
// written by the code that logs them, which names servers, accounts and databases only.
//
// The file lives in the user's state folder, $XDG_STATE_HOME/visitas/visitas.log
// (~/.local/state/visitas/visitas.log when the variable is not set; %LOCALAPPDATA%\visitas on
// Windows), readable by the user alone. When a line would take it past its size limit it
// becomes visitas.log.1, the older ones move on to .2, .3, ... and the oldest kept goes.
namespace Log {

constexpr qint64 DefaultMaxBytes = 1024 * 1024;
constexpr int DefaultKeptFiles = 3;

// Where the log is written: the state folder's visitas/visitas.log.
QString defaultPath();

// Sends the "visitas.*" categories' messages to the file at path (created with its folder on
// the first message) from now on. maxBytes: the size a file may reach before it is rotated;
// keptFiles: how many older files (path.1 ... path.N) are kept.
void install(const QString &path = defaultPath(), qint64 maxBytes = DefaultMaxBytes,
             int keptFiles = DefaultKeptFiles);
// Gives the messages back to the handler that was there before install(), and closes the file.
void uninstall();

} // namespace Log
