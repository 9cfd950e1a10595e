// The bare side of startup-login-ready, linked as the client is (the same libraries) and to
// Connector/C: a dialog with the login window's texts in its faces and sizes, laid out in one
// plain column, that once its first frame is out connects to the server of the settings file
// given (the public account, over TLS checked against the file's authority), reads the version
// row as the login does, and gives its CPF entry the focus. Run by hand:
//
//   bench_bare_login SETTINGS
//
// prints "ready" once a key typed then has reached the entry (see LoginReady).
#include "bench/FirstFrame.h"
#include "bench/StartupChild.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QVBoxLayout>

#include <mysql.h>

namespace {

// The version row through plain Connector/C; false when the server did not answer it.
bool readVersion(const QString &settingsPath) {
    QSettings settings(settingsPath, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Conexao"));
    const QByteArray host = settings.value(QStringLiteral("Hostname")).toString().toUtf8();
    const unsigned port = settings.value(QStringLiteral("Port")).toUInt();
    const QByteArray database = settings.value(QStringLiteral("Database")).toString().toUtf8();
    const QByteArray ca = settings.value(QStringLiteral("TlsCa")).toString().toUtf8();
    MYSQL *mysql = mysql_init(nullptr);
    const my_bool verify = 1;
    mysql_optionsv(mysql, MYSQL_OPT_SSL_CA, ca.constData());
    mysql_optionsv(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
    mysql_optionsv(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    bool answered = false;
    if (mysql_real_connect(mysql, host.constData(), "visitas_versao", "versao-publica",
                           database.constData(), port, nullptr, 0) &&
        mysql_get_ssl_cipher(mysql)) {
        const char *const sql = " select versao.* from versao";
        MYSQL_STMT *statement = mysql_stmt_init(mysql);
        if (mysql_stmt_prepare(statement, sql, qstrlen(sql)) == 0 &&
            mysql_stmt_execute(statement) == 0) {
            MYSQL_TIME date{};
            char version[41] = {};
            unsigned long length = 0;
            MYSQL_BIND columns[2] = {};
            columns[0].buffer_type = MYSQL_TYPE_DATE;
            columns[0].buffer = &date;
            columns[1].buffer_type = MYSQL_TYPE_STRING;
            columns[1].buffer = version;
            columns[1].buffer_length = sizeof version;
            columns[1].length = &length;
            mysql_stmt_bind_result(statement, columns);
            answered = mysql_stmt_fetch(statement) == 0 && length > 0;
        }
        mysql_stmt_close(statement);
    }
    if (!answered) qWarning("bare login: %s", mysql_error(mysql));
    mysql_close(mysql);
    return answered;
}

} // namespace

int main(int argc, char **argv) {
    if (argc < 2) return 2;
    firstframe::clock().start();
    const QString settings = QString::fromLocal8Bit(argv[1]);
    QApplication app(argc, argv);
    firstframe::stage("application");
    QDialog dialog;
    QLineEdit *const cpf = firstframe::addLoginTexts(dialog);

    // After the first frame, as the login does: the version, then the focus to the CPF.
    bool answered = false;
    LoginReady ready(
        &dialog,
        [&] {
            if (!answered && readVersion(settings)) cpf->setFocus();
            answered = true;
            return true;
        },
        [cpf] { return cpf; });
    dialog.show();
    return app.exec();
}
