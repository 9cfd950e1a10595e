#include "screens/visits/PanelCharts.h"

#include "data/sql/Errors.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>

namespace PanelCharts {

namespace {

QString &overridden() {
    static QString file;
    return file;
}

// Where the module is looked for: the file named by setModuleFile, then the installed
// program's library folder (VISITAS_CHARTS_DIR, from the program's folder), then beside the
// program (a build folder).
QStringList candidates() {
    if (!overridden().isEmpty()) return {overridden()};
    const QDir program(QCoreApplication::applicationDirPath());
#ifdef Q_OS_WIN
    const QString file = QStringLiteral("visitas_charts.dll");
#else
    const QString file = QStringLiteral("libvisitas_charts.so");
#endif
    return {program.filePath(QStringLiteral(VISITAS_CHARTS_DIR "/") + file),
            program.filePath(file)};
}

Module *load() {
    QString errors;
    for (const QString &path : candidates()) {
        if (!QFileInfo::exists(path)) continue;
        // Never unloaded: the views it made live as long as their screens.
        QLibrary library(QFileInfo(path).absoluteFilePath());
        using Entry = Module *(*)();
        if (auto entry = reinterpret_cast<Entry>(library.resolve(VISITAS_PANEL_CHARTS_ENTRY)))
            return entry();
        errors = library.errorString();
    }
    throw AppError(QStringLiteral("Os gráficos do painel não puderam ser carregados (%1). "
                                  "Reinstale o programa.")
                       .arg(errors.isEmpty()
                                ? QStringLiteral("módulo visitas_charts não encontrado")
                                : errors));
}

} // namespace

Module &module() {
    // A load that fails throws out of the initialization, so the next call tries again.
    static Module *const loaded = load();
    return *loaded;
}

void setModuleFile(const QString &path) {
    overridden() = path;
}

} // namespace PanelCharts
