/*
 * Brings an existing database up to date from the command line and returns the exit code.
 * upgradeDatabase() fills one ConnectionParams in layers: first an optional settings file, then
 * the command-line options, and last the administrator's account from --user, standard input or
 * the socket default. With that it opens an administrator Connection, hands it to DatabaseUpgrade
 * and prints the report. The result is 0 when all went well, 1 when the work on the server failed,
 * and 2 when the input was not usable and no connection was tried.
 */
#include "app/UpgradeDatabase.h"

#include "data/settings/Settings.h"
#include "data/sql/Connection.h"
#include "data/sql/Errors.h"
#include "data/tables/DatabaseUpgrade.h"

#include <QCommandLineParser>
#include <QTextStream>

// The extern declaration in the header gives this constant external linkage; a namespace-level
// const without one would be visible in this file only.
const QString UpgradeDatabaseCommand = QStringLiteral("upgrade-database");

// Registers only the options that belong to the upgrade alone. upgradeDatabase() also reads
// --settings, --host, --port, --user, --database and --tls-ca, which addSettingsOptions()
// registers before and after calling this.
void addUpgradeOptions(QCommandLineParser &parser) {
    parser.addOption({UpgradeDatabaseCommand,
                      QStringLiteral("Atualiza um banco existente: esquema, papéis, "
                                     "procedimentos, gatilhos e uma conta do banco para cada "
                                     "usuário. A conta do administrador do banco é lida da "
                                     "entrada padrão (usuário e senha, uma linha cada), ou use "
                                     "--socket.")});
    parser.addOption({QStringLiteral("retire-shared-account"),
                      QStringLiteral("Com --upgrade-database: depois de atualizar, retira todos os "
                                     "privilégios da conta compartilhada dos clientes antigos "
                                     "(usuário@host, como a atualização a nomeia), bloqueia-a e "
                                     "encerra as suas sessões. Use quando todos os clientes "
                                     "usarem contas próprias (Auth=accounts)."),
                      QStringLiteral("conta")});
    parser.addOption({QStringLiteral("socket"),
                      QStringLiteral("Com --upgrade-database: conecta pelo socket do servidor "
                                     "como root (ou --user), sem senha."),
                      QStringLiteral("arquivo")});
}

int upgradeDatabase(const QCommandLineParser &parser) {
    QTextStream out(stdout);
    QTextStream err(stderr);
    ConnectionParams params;
    // The server and the database come from the command line; from a settings file only when
    // it is named (--settings), and then said: an upgrade never goes to a server by surprise.
    if (parser.isSet(QStringLiteral("settings"))) {
        const QString path = parser.value(QStringLiteral("settings"));
        try {
            params = SettingsFile(path).connectionParams();
        } catch (const AppError &e) {
            err << e.message() << Qt::endl;
            return 2;
        }
        // Printed before the options below are applied, so it shows the file's values and not
        // necessarily the final ones.
        out << "Servidor e banco lidos de " << path << ": " << params.host << ':' << params.port
            << ", banco " << params.database << " (as opções da linha de comando prevalecem)."
            << Qt::endl;
    }
    // The administrator's own account, never the settings' one.
    params.user.clear();
    // Whatever account the file held is dropped here, so the user can come only from --user,
    // standard input or the socket's default.
    params.password.clear();
    params.auth = AuthMode::Shared;
    if (parser.isSet(QStringLiteral("host"))) params.host = parser.value(QStringLiteral("host"));
    // The option has a default of 3306, which value() returns even when --port is absent. Testing
    // isSet() keeps a port read from the file: with 3307 there and no --port, 3307 stays.
    if (parser.isSet(QStringLiteral("port")))
        params.port = parser.value(QStringLiteral("port")).toUInt();
    if (parser.isSet(QStringLiteral("database")))
        params.database = parser.value(QStringLiteral("database"));
    if (parser.isSet(QStringLiteral("tls-ca"))) {
        params.tlsCa = parser.value(QStringLiteral("tls-ca"));
        // Naming a certificate authority also demands TLS, whatever mode the settings file had.
        params.tls = TlsMode::Required;
    }
    if (parser.isSet(QStringLiteral("user"))) params.user = parser.value(QStringLiteral("user"));
    if (parser.isSet(QStringLiteral("socket"))) {
        // The socket wins over --host, --port and --tls-ca, so this block has to come after them.
        // Standard input is not read in this case.
        params.socket = parser.value(QStringLiteral("socket"));
        params.host.clear(); // a host name would make the library connect over the network
        params.port = 0;
        params.tls = TlsMode::Off; // a local socket: nothing travels on a network
        if (params.user.isEmpty()) params.user = QStringLiteral("root");
    } else {
        // One stream reads both lines, because QTextStream reads ahead and a second one could miss
        // what the first had buffered. With --user given, the first line is already the password.
        // Only the user name is trimmed: blanks may be part of a password.
        QTextStream in(stdin);
        if (params.user.isEmpty()) params.user = in.readLine().trimmed();
        params.password = in.readLine();
    }
    if (params.database.isEmpty() || params.user.isEmpty()) {
        err << "Informe o banco (--database, ou --settings com o arquivo de configurações) e a "
               "conta do administrador do banco."
            << Qt::endl;
        return 2;
    }
    // The name is kept aside and the connection is given no database; DatabaseUpgrade receives the
    // name as an argument.
    const QString database = params.database;
    params.database.clear();
    try {
        Connection admin;
        admin.setParams(params);
        const DatabaseUpgrade::Report report = DatabaseUpgrade::run(admin, database);
        for (const QString &line : report.lines)
            out << line << '\n';
        // The initial passwords are printed before the shared account is retired, so a failure in
        // that later step cannot keep them from being shown.
        if (!report.generatedPasswords.isEmpty()) {
            out << "\nSenhas iniciais das contas criadas agora (entregue cada uma ao seu "
                   "usuário; não serão mostradas de novo; cada uma deve ser trocada no primeiro "
                   "acesso):\n";
            for (const QString &line : report.generatedPasswords)
                out << "  " << line << '\n';
        }
        // Empty when the option was not given, and then no account is retired. An error here
        // returns 1 although the upgrade's report has already been printed.
        const QString retire = parser.value(QStringLiteral("retire-shared-account"));
        if (!retire.isEmpty())
            out << DatabaseUpgrade::retireSharedAccount(admin, database, retire) << '\n';
        out << "Banco " << database << " atualizado." << Qt::endl;
        return 0;
    } catch (const AppError &e) {
        err << e.message() << Qt::endl;
        return 1;
    }
}
