#include "app/WriteSettings.h"

#include "data/AccessSettings.h"
#include "data/Errors.h"
#include "data/Settings.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>

namespace {

const QString WriteSettings = QStringLiteral("write-settings");
const QString WriteResetSettings = QStringLiteral("write-reset-settings");
const QString WriteDownloadHost = QStringLiteral("write-download-host");
const QString SettingsPath = QStringLiteral("settings");

// The file to write: the one named by --settings, or the default place.
QString targetPath(const QCommandLineParser &parser) {
    return parser.isSet(SettingsPath) ? parser.value(SettingsPath) : SettingsFile::writePath();
}

// Says where the settings went, and what the client will read instead when another file
// comes first in its search order.
void reportWritten(const QString &path, bool chosenByUser) {
    QTextStream out(stdout);
    out << "Configurações gravadas em " << QDir::toNativeSeparators(path) << Qt::endl;
    if (!chosenByUser && path != SettingsFile::besideExecutablePath())
        out << "(a pasta do programa, "
            << QDir::toNativeSeparators(QCoreApplication::applicationDirPath())
            << ", não é gravável ou é de programas instalados)" << Qt::endl;
    const QString used = SettingsFile::find().path;
    if (!used.isEmpty() && QFileInfo(used).absoluteFilePath() != QFileInfo(path).absoluteFilePath())
        out << "Atenção: o programa usa " << QDir::toNativeSeparators(used)
            << ", que vem antes na ordem de busca." << Qt::endl;
}

int saveSettings(SettingsFile &settings, const QCommandLineParser &parser) {
    try {
        settings.save();
    } catch (const AppError &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    reportWritten(settings.path(), parser.isSet(SettingsPath));
    return 0;
}

// "999.999.999-99", or eleven digits written together; empty when neither.
QString formattedCpf(const QString &text) {
    static const QRegularExpression formatted(QStringLiteral("^\\d{3}\\.\\d{3}\\.\\d{3}-\\d{2}$"));
    static const QRegularExpression digits(QStringLiteral("^\\d{11}$"));
    if (formatted.match(text).hasMatch()) return text;
    if (!digits.match(text).hasMatch()) return {};
    return text.left(3) + QLatin1Char('.') + text.mid(3, 3) + QLatin1Char('.') + text.mid(6, 3) +
           QLatin1Char('-') + text.mid(9, 2);
}

int writeConnection(const QCommandLineParser &parser) {
    QTextStream err(stderr);
    ConnectionParams params;
    params.host = parser.value(QStringLiteral("host"));
    params.user = parser.value(QStringLiteral("user"));
    params.database = parser.value(QStringLiteral("database"));
    bool ok = false;
    params.port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || params.port == 0 || params.port > 65535) {
        err << "Porta inválida: " << parser.value(QStringLiteral("port"))
            << " (use um número de 1 a 65535)." << Qt::endl;
        return 2;
    }
    QTextStream in(stdin);
    params.password = in.readLine();

    try {
        SettingsFile settings(targetPath(parser));
        settings.setConnectionParams(params);
        return saveSettings(settings, parser);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

int writeReset(const QCommandLineParser &parser) {
    QTextStream err(stderr);
    QTextStream in(stdin);
    QString marker;
    QList<ResetEntry> table;
    bool first = true;
    int lineNumber = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNumber;
        if (first) {
            marker = line;
            first = false;
            continue;
        }
        const QString entry = line.trimmed();
        if (entry.isEmpty()) continue;
        const qsizetype blank = entry.indexOf(QRegularExpression(QStringLiteral("\\s")));
        const QString cpf = formattedCpf(blank < 0 ? entry : entry.left(blank));
        const QString password = blank < 0 ? QString() : entry.mid(blank).trimmed();
        if (cpf.isEmpty() || password.isEmpty()) {
            err << "Linha " << lineNumber << ": esperado um CPF (999.999.999-99) e a senha inicial."
                << Qt::endl;
            return 2;
        }
        table.append({cpf, password});
    }
    try {
        SettingsFile settings(targetPath(parser));
        AccessSettings::writeReset(settings, marker, table);
        return saveSettings(settings, parser);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}

int writeDownloadHost(const QCommandLineParser &parser) {
    const QString host = parser.value(WriteDownloadHost).trimmed();
    if (host.contains(QLatin1Char('/')) ||
        host.contains(QRegularExpression(QStringLiteral("\\s")))) {
        QTextStream(stderr) << "Servidor inválido: " << host << Qt::endl;
        return 2;
    }
    SettingsFile settings(targetPath(parser));
    AccessSettings::writeDownloadHost(settings, host);
    return saveSettings(settings, parser);
}

} // namespace

void addSettingsOptions(QCommandLineParser &parser) {
    parser.addOption({WriteSettings, QStringLiteral("Grava a conexão com o banco (seção "
                                                    "[Conexao]); a senha é lida da entrada "
                                                    "padrão.")});
    parser.addOption({QStringLiteral("host"),
                      QStringLiteral("Com --write-settings: o servidor do banco."),
                      QStringLiteral("host")});
    parser.addOption({QStringLiteral("port"),
                      QStringLiteral("Com --write-settings: a porta do servidor (3306)."),
                      QStringLiteral("porta"), QStringLiteral("3306")});
    parser.addOption({QStringLiteral("user"),
                      QStringLiteral("Com --write-settings: o usuário do banco."),
                      QStringLiteral("usuário")});
    parser.addOption({QStringLiteral("database"),
                      QStringLiteral("Com --write-settings: o nome do banco."),
                      QStringLiteral("banco")});
    parser.addOption(
        {WriteResetSettings,
         QStringLiteral("Grava a renovação de senhas. Entrada padrão: na primeira linha a senha "
                        "marcadora; em cada linha seguinte um CPF e a senha inicial dele.")});
    parser.addOption({WriteDownloadHost,
                      QStringLiteral("Grava o servidor de onde se baixa o instalador "
                                     "(http://HOST/sistema/Instalador.exe)."),
                      QStringLiteral("host")});
    parser.addOption(
        {SettingsPath,
         QStringLiteral("O arquivo de configurações a gravar, ou a usar ao abrir o programa "
                        "(sem esta opção: o primeiro Conexao.ini encontrado ao lado do "
                        "programa, na pasta de configurações do usuário ou na do sistema)."),
         QStringLiteral("arquivo")});
}

QStringList settingsCommandNames() {
    return {WriteSettings, WriteResetSettings, WriteDownloadHost};
}

bool isSettingsCommand(const QCommandLineParser &parser) {
    for (const QString &name : settingsCommandNames())
        if (parser.isSet(name)) return true;
    return false;
}

int runSettingsCommand(const QCommandLineParser &parser) {
    int asked = 0;
    for (const QString &name : settingsCommandNames())
        asked += parser.isSet(name) ? 1 : 0;
    if (asked > 1) {
        QTextStream(stderr) << "Use um comando de gravação de cada vez." << Qt::endl;
        return 2;
    }
    if (parser.isSet(WriteResetSettings)) return writeReset(parser);
    if (parser.isSet(WriteSettings)) return writeConnection(parser);
    return writeDownloadHost(parser);
}
