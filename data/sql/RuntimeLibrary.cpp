/*
 * Loads one shared library and looks up its functions, turning a failed load or a missing symbol
 * into an AppError whose text tells the user to reinstall.
 */
#include "data/sql/RuntimeLibrary.h"

#include "data/sql/Errors.h"

RuntimeLibrary::RuntimeLibrary(const Name &name) : m_what(QString::fromUtf8(name.what)) {
#ifdef Q_OS_WIN
    m_library.setFileName(QString::fromUtf8(name.windows));
#else
    m_library.setFileNameAndVersion(QString::fromUtf8(name.file), name.version);
#endif
    // Never unloaded: the functions are kept for the program's life.
    if (!m_library.load())
        throw AppError(QStringLiteral("A biblioteca %1 não pôde ser carregada (%2). "
                                      "Reinstale o programa.")
                           .arg(m_what, m_library.errorString()));
}

QFunctionPointer RuntimeLibrary::address(const char *symbol) {
    // QLibrary gives null for a missing symbol, so a pointer returned from here is never null.
    if (QFunctionPointer fn = m_library.resolve(symbol)) return fn;
    throw AppError(QStringLiteral("A biblioteca %1 instalada não tem a função %2. "
                                  "Reinstale o programa.")
                       .arg(m_what, QString::fromLatin1(symbol)));
}
