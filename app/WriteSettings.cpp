#include "app/WriteSettings.h"

#include "data/Errors.h"
#include "data/Settings.h"

#include <QCommandLineParser>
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
    parser.addOption({QStringLiteral("port"), QStringLiteral("Porta (3306)."), QStringLiteral("port"),
                      QStringLiteral("3306")});
    parser.addOption({QStringLiteral("user"), QStringLiteral("Usuário."), QStringLiteral("user")});
    parser.addOption({QStringLiteral("database"), QStringLiteral("Banco."), QStringLiteral("database")});
    parser.addOption({QStringLiteral("settings"), QStringLiteral("Arquivo a gravar (Conexao.ini "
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
