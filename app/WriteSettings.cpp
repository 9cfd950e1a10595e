#include "app/WriteSettings.h"

#include "data/AccessSettings.h"
#include "data/Errors.h"
#include "data/FirmSettings.h"
#include "data/Settings.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <QTextStream>
#include <cstring>

bool isWriteSettingsCommand(int argc, char **argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--write-settings") == 0) return true;
    return false;
}

int writeSettingsCommand(const QStringList &arguments) {
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Grava Conexao.ini; a senha do banco é lida da entrada padrão."));
    parser.addOption({QStringLiteral("write-settings"), QStringLiteral("Grava as configurações.")});
    parser.addOption({QStringLiteral("host"), QStringLiteral("Servidor."), QStringLiteral("host")});
    parser.addOption({QStringLiteral("port"), QStringLiteral("Porta (3306)."),
                      QStringLiteral("port"), QStringLiteral("3306")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Usuário."), QStringLiteral("user")});
    parser.addOption(
        {QStringLiteral("database"), QStringLiteral("Banco."), QStringLiteral("database")});
    parser.addOption({QStringLiteral("settings"),
                      QStringLiteral("Arquivo a gravar (Conexao.ini "
                                     "ao lado do executável)."),
                      QStringLiteral("path")});
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    ConnectionParams params;
    params.host = parser.value(QStringLiteral("host"));
    params.user = parser.value(QStringLiteral("user"));
    params.database = parser.value(QStringLiteral("database"));
    bool ok = false;
    params.port = parser.value(QStringLiteral("port")).toUInt(&ok);
    if (!ok || params.port == 0 || params.port > 65535) {
        err << "Porta inválida: " << parser.value(QStringLiteral("port")) << Qt::endl;
        return 2;
    }
    QTextStream in(stdin);
    params.password = in.readLine();

    const QString path = parser.isSet(QStringLiteral("settings"))
                             ? parser.value(QStringLiteral("settings"))
                             : SettingsFile::defaultPath();
    try {
        SettingsFile settings(path);
        settings.setConnectionParams(params);
        settings.save();
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Configurações gravadas em " << path << Qt::endl;
    return 0;
}

namespace {

bool hasArgument(int argc, char **argv, const char *name) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return true;
    return false;
}

QCommandLineOption settingsOption() {
    return {QStringLiteral("settings"),
            QStringLiteral("Arquivo a gravar (Conexao.ini ao lado do executável)."),
            QStringLiteral("path")};
}

QString settingsPath(const QCommandLineParser &parser) {
    return parser.isSet(QStringLiteral("settings")) ? parser.value(QStringLiteral("settings"))
                                                    : SettingsFile::defaultPath();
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

int saveSettings(SettingsFile &settings, const QString &path) {
    try {
        settings.save();
    } catch (const AppError &e) {
        QTextStream(stderr) << e.message() << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "Configurações gravadas em " << path << Qt::endl;
    return 0;
}

} // namespace

int writeResetSettingsCommand(const QStringList &arguments) {
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Grava a renovação de senhas em Conexao.ini. Entrada padrão: na primeira linha a "
        "senha marcadora; em cada linha seguinte um CPF e a senha inicial desse CPF."));
    parser.addOption(
        {QStringLiteral("write-reset-settings"), QStringLiteral("Grava a renovação de senhas.")});
    parser.addOption(settingsOption());
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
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
    const QString path = settingsPath(parser);
    SettingsFile settings(path);
    try {
        AccessSettings::writeReset(settings, marker, table);
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
    return saveSettings(settings, path);
}

int writeDownloadHostCommand(const QStringList &arguments) {
    QTextStream err(stderr);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Grava em Conexao.ini o servidor de onde se baixa o instalador."));
    parser.addOption({QStringLiteral("write-download-host"),
                      QStringLiteral("Servidor do instalador (http://HOST/sistema/"
                                     "Instalador.exe)."),
                      QStringLiteral("host")});
    parser.addOption(settingsOption());
    if (!parser.parse(arguments)) {
        err << parser.errorText() << Qt::endl;
        return 2;
    }
    const QString host = parser.value(QStringLiteral("write-download-host")).trimmed();
    if (host.contains(QLatin1Char('/')) ||
        host.contains(QRegularExpression(QStringLiteral("\\s")))) {
        err << "Servidor inválido: " << host << Qt::endl;
        return 2;
    }
    const QString path = settingsPath(parser);
    SettingsFile settings(path);
    AccessSettings::writeDownloadHost(settings, host);
    return saveSettings(settings, path);
}

int writeFirmSettingsCommand(const QStringList &arguments) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Grava em Conexao.ini os dados da empresa impressos nos relatórios."));
    parser.addOption(
        {QStringLiteral("write-firm-settings"), QStringLiteral("Grava os dados da empresa.")});
    struct Field {
        const char *option;
        const char *description;
        QString FirmSettings::*member;
    };
    const Field fields[] = {
        {"cnpj", "CNPJ.", &FirmSettings::cnpj},
        {"address", "Endereço com o número.", &FirmSettings::address},
        {"district", "Bairro.", &FirmSettings::district},
        {"city", "Cidade.", &FirmSettings::city},
        {"state", "UF.", &FirmSettings::state},
        {"postal-code", "CEP.", &FirmSettings::postalCode},
        {"email", "E-mail.", &FirmSettings::email},
    };
    for (const Field &field : fields)
        parser.addOption({QString::fromLatin1(field.option), QString::fromUtf8(field.description),
                          QStringLiteral("value")});
    parser.addOption(settingsOption());
    if (!parser.parse(arguments)) {
        QTextStream(stderr) << parser.errorText() << Qt::endl;
        return 2;
    }
    FirmSettings firm;
    for (const Field &field : fields)
        firm.*field.member = parser.value(QString::fromLatin1(field.option)).trimmed();
    const QString path = settingsPath(parser);
    SettingsFile settings(path);
    firm.write(settings);
    return saveSettings(settings, path);
}

bool isSettingsCommand(int argc, char **argv) {
    return isWriteSettingsCommand(argc, argv) || hasArgument(argc, argv, "--write-firm-settings") ||
           hasArgument(argc, argv, "--write-reset-settings") ||
           hasArgument(argc, argv, "--write-download-host");
}

int settingsCommand(const QStringList &arguments) {
    if (arguments.contains(QStringLiteral("--write-reset-settings")))
        return writeResetSettingsCommand(arguments);
    if (arguments.contains(QStringLiteral("--write-firm-settings")))
        return writeFirmSettingsCommand(arguments);
    if (arguments.contains(QStringLiteral("--write-settings")))
        return writeSettingsCommand(arguments);
    return writeDownloadHostCommand(arguments);
}
