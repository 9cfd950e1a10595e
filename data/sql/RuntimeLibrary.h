#pragma once

#include <QFunctionPointer>
#include <QLibrary>
#include <QString>

// A C library that the client loads the first time it needs it rather than when the program
// starts. The database client with its TLS library, the spreadsheet writer and the
// cryptography library are most of what the dynamic linker would otherwise map and bind
// before the login window's first frame, and none of them is used before it.
//
// Each library's functions are listed once, as an X-macro list of their names (F(name) for
// each). RUNTIME_LIBRARY_MEMBER declares its table's member of that name, with the function's
// own type; RUNTIME_LIBRARY_RESOLVE, in the fill given to table(), whose arguments are named
// library and functions, points the member at the library's function.
#define RUNTIME_LIBRARY_MEMBER(name) decltype(&::name) name = nullptr;
#define RUNTIME_LIBRARY_RESOLVE(name) library.resolve(functions.name, #name);

class RuntimeLibrary {
public:
    // How to find a library and name it in messages.
    struct Name {
        const char *file;    // as QLibrary takes it: "mariadb" is libmariadb.so on Linux
        int version;         // the soname's version: 3 is libmariadb.so.3
        const char *windows; // the DLL's name on Windows, which carries no version
        const char *what;    // in the message shown when it cannot be loaded
    };

    // Throws AppError when the library cannot be loaded.
    explicit RuntimeLibrary(const Name &name);

    // Points fn at the library's function `symbol`. Throws AppError when the library lacks it
    // (an installation that does not match the client).
    template <class Fn> void resolve(Fn &fn, const char *symbol) {
        fn = reinterpret_cast<Fn>(address(symbol));
    }

    // The table of a library's functions, filled by fill(library, table) on the first call
    // (from any thread) and kept for the program's life. A load that fails throws, and the
    // next call tries again.
    template <class Table, class Fill> static const Table &table(const Name &name, Fill fill) {
        static const Table functions = [&] {
            RuntimeLibrary library(name);
            Table loaded;
            fill(library, loaded);
            return loaded;
        }();
        return functions;
    }

private:
    QFunctionPointer address(const char *symbol);

    QLibrary m_library;
    QString m_what;
};
