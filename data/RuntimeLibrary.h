#pragma once

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>

// A C library that the client loads the first time it needs it rather than when the program
// starts. The database client with its TLS library, the spreadsheet writer and the
// cryptography library are most of what the dynamic linker would otherwise map and bind
// before the login window's first frame, and none of them is used before it.
class RuntimeLibrary {
public:
    // fileName and version as QLibrary takes them ("mariadb", 3 is libmariadb.so.3 on Linux);
    // what names the library in the message shown when it cannot be loaded.
    RuntimeLibrary(const QString &fileName, int version, const QString &what);

    // Points fn at the library's function `symbol`. Throws AppError when the library cannot be
    // loaded or lacks the function (an installation that does not match the client).
    template <class Fn> void resolve(Fn &fn, const char *symbol) {
        fn = reinterpret_cast<Fn>(address(symbol));
    }

private:
    QFunctionPointer address(const char *symbol);

    QLibrary m_library;
    QString m_what;
};
