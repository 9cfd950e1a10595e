#include "app/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>

#include <cstdio>

namespace {

const char CategoryPrefix[] = "visitas.";

struct LogState {
    QMutex mutex;
    QString path;
    qint64 maxBytes = Log::DefaultMaxBytes;
    int keptFiles = Log::DefaultKeptFiles;
    QFile file;
    QtMessageHandler previous = nullptr;
    bool installed = false;
};

Q_GLOBAL_STATIC(LogState, logState)

// The handler that was there before, or, without one, Qt's own line on the error output.
void passOn(QtMessageHandler previous, QtMsgType type, const QMessageLogContext &context,
            const QString &message) {
    if (previous) {
        previous(type, context, message);
        return;
    }
    std::fputs(qPrintable(qFormatLogMessage(type, context, message) + QLatin1Char('\n')), stderr);
}

bool ofTheClient(const QMessageLogContext &context) {
    return context.category &&
           qstrncmp(context.category, CategoryPrefix, qstrlen(CategoryPrefix)) == 0;
}

QString levelWord(QtMsgType type) {
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("DEPURAÇÃO");
    case QtInfoMsg:
        return QStringLiteral("INFORMAÇÃO");
    case QtWarningMsg:
        return QStringLiteral("AVISO");
    case QtCriticalMsg:
        return QStringLiteral("ERRO");
    case QtFatalMsg:
        break;
    }
    return QStringLiteral("FATAL");
}

// One line per message: the local time with its offset from UTC, the process (two clients of
// one user share the file), the level, the category and the text, its own line breaks folded.
QByteArray lineFor(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const QDateTime now = QDateTime::currentDateTime();
    QStringList parts = message.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (QString &part : parts)
        part = part.trimmed();
    const QString line =
        QStringLiteral("%1 [%2] %3 %4: %5\n")
            .arg(now.toOffsetFromUtc(now.offsetFromUtc()).toString(Qt::ISODateWithMs),
                 QString::number(QCoreApplication::applicationPid()), levelWord(type),
                 QString::fromLatin1(context.category), parts.join(QStringLiteral(" / ")));
    return line.toUtf8();
}

QString rotatedPath(const LogState &s, int n) {
    return s.path + QLatin1Char('.') + QString::number(n);
}

// visitas.log becomes visitas.log.1, .1 becomes .2, ...; the oldest kept goes.
void rotate(LogState &s) {
    s.file.close();
    QFile::remove(rotatedPath(s, s.keptFiles));
    for (int n = s.keptFiles - 1; n >= 1; --n)
        QFile::rename(rotatedPath(s, n), rotatedPath(s, n + 1));
    if (s.keptFiles > 0)
        QFile::rename(s.path, rotatedPath(s, 1));
    else
        QFile::remove(s.path);
}

// A folder and the missing ones above it, each the user's alone (as the XDG base directories
// ask of the folders a program makes).
bool makeFolder(const QString &folder) {
    if (QFileInfo(folder).isDir()) return true;
    const QString parent = QFileInfo(folder).absolutePath();
    if (parent != folder && !makeFolder(parent)) return false;
    return QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The file open for appending; it and its folder are the user's alone.
bool openFile(LogState &s) {
    // Another client of the same user may have rotated the file: write to the new one.
    if (s.file.isOpen() && !QFileInfo::exists(s.path)) s.file.close();
    if (s.file.isOpen()) return true;
    if (!makeFolder(QFileInfo(s.path).absolutePath())) return false;
    s.file.setFileName(s.path);
    const bool created = !s.file.exists();
    if (!s.file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) return false;
    if (created) s.file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return true;
}

bool write(LogState &s, const QByteArray &line) {
    if (!openFile(s)) return false;
    const qint64 size = QFileInfo(s.path).size();
    if (size > 0 && size + line.size() > s.maxBytes) {
        rotate(s);
        if (!openFile(s)) return false;
    }
    if (s.file.write(line) != line.size()) return false;
    return s.file.flush();
}

void handleMessage(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    if (logState.isDestroyed()) {
        passOn(nullptr, type, context, message);
        return;
    }
    LogState &s = *logState;
    if (!ofTheClient(context)) {
        passOn(s.previous, type, context, message);
        return;
    }
    bool written = false;
    {
        QMutexLocker lock(&s.mutex);
        written = write(s, lineFor(type, context, message));
    }
    // A log that cannot be written (a read-only home) loses nothing: the message goes where
    // it would have gone without the log.
    if (!written || type == QtFatalMsg) passOn(s.previous, type, context, message);
}

} // namespace

namespace Log {

QString defaultPath() {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // The XDG base directories: a relative XDG_STATE_HOME is to be ignored.
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (state.isEmpty() || QDir::isRelativePath(state))
        state = QDir::homePath() + QStringLiteral("/.local/state");
    return state + QStringLiteral("/visitas/visitas.log");
#else
    return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) +
           QStringLiteral("/visitas.log");
#endif
}

void install(const QString &path, qint64 maxBytes, int keptFiles) {
    LogState &s = *logState;
    {
        QMutexLocker lock(&s.mutex);
        s.file.close();
        s.path = path;
        s.maxBytes = maxBytes;
        s.keptFiles = qMax(0, keptFiles);
    }
    if (s.installed) return;
    s.previous = qInstallMessageHandler(handleMessage);
    s.installed = true;
}

void uninstall() {
    LogState &s = *logState;
    if (!s.installed) return;
    qInstallMessageHandler(s.previous);
    s.installed = false;
    QMutexLocker lock(&s.mutex);
    s.file.close();
}

} // namespace Log
