/*
 * Turns the error codes and texts of the database server and its client library into yes-or-no
 * decisions and Portuguese sentences. The decisions look at the code alone; the sentences are
 * chosen by code, and some are filled with names that regular expressions pick out of the server's
 * text. userMessage and connectMessage handle their own codes first and hand the rest to
 * serverMessage, which returns the text unchanged for a code it has no case for. The only state is
 * the patterns, compiled on first use, so the functions can be called in any order.
 */
#include "data/sql/ServerMessages.h"

#include <QRegularExpression>
#include <errmsg.h>
#include <mysqld_error.h>

// The string is the name that Qt's logging filter rules match, so changing it detaches existing
// rules from these events.
Q_LOGGING_CATEGORY(lcConnection, "visitas.connection")

namespace ServerMessages {

namespace {

// The column a refusal names: 'name', or `db`.`table`.`name`.
QString columnOf(const QString &message) {
    static const QRegularExpression quoted(QStringLiteral("(?:column|Field) '([^']+)'"));
    // Tried when no single-quoted name follows the word. For "column `db`.`cliente`.`nome`" the
    // repeated group skips the two qualifiers with their dots, and the capture is nome.
    static const QRegularExpression qualified(QStringLiteral("column (?:`[^`]*`\\.)*`([^`]+)`"));
    QRegularExpressionMatch m = quoted.match(message);
    if (m.hasMatch()) return m.captured(1);
    m = qualified.match(message);
    // An empty result is normal: userMessage asks for the column before it looks at the code, so
    // refusals that name no column pass through here too.
    return m.hasMatch() ? m.captured(1) : QString();
}

// The part of a message that a pattern captures; empty when it does not match.
QString captured(const QString &message, const QRegularExpression &pattern, int group = 1) {
    const QRegularExpressionMatch m = pattern.match(message);
    return m.hasMatch() ? m.captured(group) : QString();
}

// The account a refusal names: 'user'@'host' gives user.
QString accountOf(const QString &message) {
    static const QRegularExpression account(QStringLiteral("user '([^']*)'@"));
    return captured(message, account);
}

} // namespace

// Connection::fail drops the server on these codes, and withStatement retries a failed prepare on
// them, so a code added here changes both. ER_UNKNOWN_COM_ERROR stays out because that node still
// answers; the statement path tests it separately.
bool isConnectionLost(unsigned code) {
    // 4031: a server that says why it ended an idle session before closing it. On an
    // encrypted connection a closed or silent socket shows up as a TLS error.
    return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == ER_CONNECTION_KILLED ||
           code == CR_CONNECTION_ERROR || code == 4031 || code == CR_SSL_CONNECTION_ERROR;
}

// None of these codes is in isConnectionLost or tryNextServer, so a refused account is not taken
// for a dropped connection.
bool accountRefused(unsigned code) {
    return code == ER_ACCESS_DENIED_ERROR || code == 4151 || code == 4150 ||
           code == ER_MUST_CHANGE_PASSWORD;
}

QString serverMessage(unsigned code, const QString &message) {
    switch (code) {
    case ER_TABLEACCESS_DENIED_ERROR: {
        // "UPDATE command denied to user 'u'@'h' for table `db`.`usuario`"
        static const QRegularExpression refusal(
            QStringLiteral("^(\\S+) command denied .* for table [`']?(?:[^`'.]*[`']?\\.[`']?)?"
                           "([^`']+)[`']?"));
        // The optional group swallows a database qualifier: for `db`.`usuario` it takes db and the
        // dot, leaving usuario as capture 2; for 'usuario' alone it matches nothing. Capture 1 is
        // a single word, so "CREATE VIEW command denied" does not match and the server's own text
        // is returned.
        const QRegularExpressionMatch m = refusal.match(message);
        if (!m.hasMatch()) return message; // a server that speaks another language
        // One arg() call with all the values fills the places together, so a name that itself
        // contains %2 is not expanded again.
        return QStringLiteral("O usuário %1 não tem permissão para o comando %2 na tabela %3 "
                              "do banco de dados. Nada foi feito.")
            .arg(accountOf(message), m.captured(1), m.captured(2));
    }
    case ER_COLUMNACCESS_DENIED_ERROR: {
        // "UPDATE command denied to user 'u'@'h' for column 'c' in table 't'"
        static const QRegularExpression refusal(QStringLiteral(
            "^(\\S+) command denied .* for column [`']([^`']+)[`'] in table [`']([^`']+)[`']"));
        const QRegularExpressionMatch m = refusal.match(message);
        if (!m.hasMatch()) return message;
        return QStringLiteral("O usuário %1 não tem permissão para o comando %2 na coluna %3 "
                              "da tabela %4 do banco de dados. Nada foi feito.")
            .arg(accountOf(message), m.captured(1), m.captured(2), m.captured(3));
    }
    case ER_SPECIFIC_ACCESS_DENIED_ERROR: {
        // "Access denied; you need (at least one of) the SUPER privilege(s) for this operation"
        static const QRegularExpression privilege(QStringLiteral("the (.+) privilege"));
        // The greedy capture runs to the last " privilege": the sample above gives SUPER, while a
        // list such as "SUPER, RELOAD" is kept whole, and its comma selects the "um dos" wording.
        const QString names = captured(message, privilege);
        if (names.isEmpty()) return message;
        return QStringLiteral("Esta operação exige %1 %2 no servidor do banco de dados, que "
                              "este usuário não tem. Nada foi feito.")
            .arg(names.contains(QLatin1Char(',')) ? QStringLiteral("um dos privilégios")
                                                  : QStringLiteral("o privilégio"),
                 names);
    }
    case ER_DBACCESS_DENIED_ERROR: {
        // "Access denied for user 'u'@'h' to database 'db'"
        static const QRegularExpression database(QStringLiteral("to database '([^']*)'"));
        const QString name = captured(message, database);
        if (name.isEmpty()) return message;
        return QStringLiteral("O usuário %1 não tem permissão de acesso ao banco de dados %2.")
            .arg(accountOf(message), name);
    }
    case ER_QUERY_INTERRUPTED:
        return QStringLiteral("A operação foi interrompida no servidor do banco de dados antes "
                              "de terminar e não foi concluída.");
    case ER_LOCK_DEADLOCK:
        // Two sessions wrote the same rows at once (on a cluster, on two servers): this one
        // gave way, and wrote nothing.
        return QStringLiteral("Outra gravação dos mesmos dados aconteceu ao mesmo tempo, e "
                              "esta não foi feita. Tente de novo.");
    case ER_NET_PACKET_TOO_LARGE:
    case CR_NET_PACKET_TOO_LARGE:
        // Connection::fail disconnects on either code before it asks for this text, which is why
        // the sentence can announce a new connection.
        return QStringLiteral("Os dados enviados são maiores do que o servidor do banco de "
                              "dados aceita de uma vez. A operação não foi feita; a conexão será "
                              "feita de novo na próxima ação.");
    default:
        return message;
    }
}

QString userMessage(unsigned code, const QString &message) {
    const QString column = columnOf(message);
    switch (code) {
    case ER_DATA_TOO_LONG:
    case WARN_DATA_TRUNCATED:
        return QStringLiteral("O texto do campo %1 é maior do que o banco de dados aceita. "
                              "Nada foi gravado.")
            .arg(column);
    case ER_TRUNCATED_WRONG_VALUE_FOR_FIELD:
    case ER_TRUNCATED_WRONG_VALUE:
        return QStringLiteral("O valor do campo %1 não é aceito pelo banco de dados. "
                              "Nada foi gravado.")
            .arg(column);
    case ER_WARN_DATA_OUT_OF_RANGE:
        return QStringLiteral("O valor do campo %1 está fora do limite aceito pelo banco de "
                              "dados. Nada foi gravado.")
            .arg(column);
    case ER_BAD_NULL_ERROR:
    case ER_NO_DEFAULT_FOR_FIELD:
        return QStringLiteral("O campo %1 precisa de um valor. Nada foi gravado.").arg(column);
    default:
        return serverMessage(code, message);
    }
}

QString lostCause(unsigned code, const QString &message) {
    // Connection::fail puts the result in parentheses inside its own sentence, hence the lower
    // case and no full stop.
    if (code == ER_CONNECTION_KILLED) return QStringLiteral("a sessão foi encerrada no servidor");
    return message;
}

bool tryNextServer(unsigned code) {
    // Every lost-connection code counts here too; the added ones cover a host that cannot be
    // reached or found and a server that answers but refuses the session or command.
    return isConnectionLost(code) || code == CR_CONN_HOST_ERROR || code == CR_UNKNOWN_HOST ||
           code == ER_SERVER_SHUTDOWN || code == ER_CON_COUNT_ERROR || code == ER_UNKNOWN_COM_ERROR;
}

QString serverFailure(unsigned code, const QString &message) {
    switch (code) {
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("não respondeu (%1)").arg(message);
    case CR_UNKNOWN_HOST:
        return QStringLiteral("endereço não encontrado");
    case ER_UNKNOWN_COM_ERROR:
        return QStringLiteral("não está pronto para uso (fora do componente primário do "
                              "cluster)");
    default:
        return message;
    }
}

QString sameHost(const QString &server) {
    QString s = server.trimmed().toLower();
    // The colon is part of the test, so "localhost2:3306" is left alone. Only the word localhost
    // is replaced, and the port stays.
    if (s.startsWith(QLatin1String("localhost:")))
        s.replace(0, int(qstrlen("localhost")), QStringLiteral("127.0.0.1"));
    return s;
}

QString connectMessage(unsigned code, const QString &message, const ConnectionParams &params) {
    // The fallback is for the message only; params is not changed.
    const QString host = params.host.isEmpty() ? QStringLiteral("localhost") : params.host;
    switch (code) {
    case ER_ACCESS_DENIED_ERROR:
        return QStringLiteral("O servidor do banco de dados recusou o acesso do usuário %1: "
                              "o usuário ou a senha configurados não conferem.")
            .arg(params.user);
    case CR_CONNECTION_ERROR:
    case CR_CONN_HOST_ERROR:
        return QStringLiteral("Não foi possível conectar ao servidor do banco de dados em %1, "
                              "porta %2. Verifique se o servidor está no ar e se o endereço e "
                              "a porta configurados estão corretos.")
            .arg(host, QString::number(params.port));
    case CR_UNKNOWN_HOST:
        return QStringLiteral("O endereço do servidor do banco de dados, %1, não foi encontrado. "
                              "Verifique o nome configurado e a rede.")
            .arg(host);
    case CR_SSL_CONNECTION_ERROR:
        return QStringLiteral("Não foi possível estabelecer a conexão segura (TLS) com o "
                              "servidor do banco de dados: %1")
            .arg(message);
    default:
        // Refusals that are not special to connecting, such as ER_DBACCESS_DENIED_ERROR, get their
        // wording here.
        return serverMessage(code, message);
    }
}

} // namespace ServerMessages
