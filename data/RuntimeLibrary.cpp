#include "data/RuntimeLibrary.h"

#include "data/Errors.h"

RuntimeLibrary::RuntimeLibrary(const QString &fileName, int version, const QString &what)
    : m_library(fileName, version), m_what(what) {
    if (!m_library.load())
        throw AppError(QStringLiteral("A biblioteca %1 não pôde ser carregada (%2). "
                                      "Reinstale o programa.")
                           .arg(m_what, m_library.errorString()));
}

QFunctionPointer RuntimeLibrary::address(const char *symbol) {
    if (QFunctionPointer fn = m_library.resolve(symbol)) return fn;
    throw AppError(QStringLiteral("A biblioteca %1 instalada não tem a função %2. "
                                  "Reinstale o programa.")
                       .arg(m_what, QString::fromLatin1(symbol)));
}
