/*
 * Tests how the visitas client starts, answers its command line and ends. One test builds the
 * login form in this process and runs the event loop, which must end by itself once the login
 * screen or the main window is told to close. The others start the built client as a separate
 * process, with --settings naming a file in a temporary folder, and judge it by its exit code, its
 * output and the settings file read back. In these tests exit code 2 goes with refused input and 1
 * with a missing display.
 */
#include "data/Version.h"
#include "data/settings/AccessSettings.h"
#include "data/settings/Settings.h"
#include "screens/Screens.h"
#include "screens/Startup.h"
#include "screens/Ufdm.h"
#include "screens/access/UAcesso.h"
#include "screens/access/UPrincipal.h"
#include "tests/support/Modal.h"
#include "tests/support/ScriptedResponder.h"
#include "tests/support/TestDatabase.h"

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

struct CommandResult {
    // Stays -1 when the client could not be started or did not finish in time. No test here
    // expects -1, so either failure shows up as a wrong exit code.
    int exitCode = -1;
    QString output; // standard error
    QString standardOutput;
};

// `unset` names environment variables the client runs without.
CommandResult runClient(const QStringList &arguments, const QByteArray &input = {},
                        const QStringList &unset = {}) {
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The names are removed from a copy of the environment, so the test process keeps its own
    // variables.
    for (const QString &name : unset)
        environment.remove(name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(VISITAS_EXE), arguments);
    if (!process.waitForStarted()) return {};
    process.write(input);
    // Closing the channel gives the client an end of file. Without it, a command that reads its
    // input to the end would wait until the time limit below. It matters for empty input too.
    process.closeWriteChannel();
    // On a timeout the early return destroys the QProcess, which kills a client that is still
    // running.
    if (!process.waitForFinished(60000)) return {};
    // The values follow the order of the fields in CommandResult: exit code, standard error, then
    // standard output.
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardError()),
            QString::fromUtf8(process.readAllStandardOutput())};
}

// A file that cannot be opened gives the same empty result as an empty file. A check that some
// text is absent would then pass for nothing, so callers also check for a text that must be there.
QByteArray fileBytes(const QString &path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs a slot ending in _data first and then the slot of the same name once for each
    // row it added.
    void closingTheLoginScreenEndsTheProgram_data();
    void closingTheLoginScreenEndsTheProgram();
    void writeResetSettingsSealsThePasswords();
    void writeResetSettingsRefusesBadLines_data();
    void writeResetSettingsRefusesBadLines();
    void emptyResetInputSwitchesTheResetOff();
    void writeDownloadHost();
    void commandLine_data();
    void commandLine();
    void passwordIsNotEchoedAtATerminal();
};

void TestStartup::closingTheLoginScreenEndsTheProgram_data() {
    QTest::addColumn<bool>("fromMainWindow");
    QTest::newRow("Fechar on the login screen") << false;
    QTest::newRow("Fechar Sistema in the main window") << true;
}

// Drives the real forms from inside the event loop. A click on btnfechar, or a login followed by
// FecharSistema1 in the main window, must let exec() return 0 without outside help.
void TestStartup::closingTheLoginScreenEndsTheProgram() {
    QFETCH(bool, fromMainWindow);
    DataFixture fx;
    fx.useSharedAccount();
    fx.db.exec(QStringLiteral("insert into versao values ('2025-04-08', '6.0')"));
    // The CPF is stored with its punctuation, while the test types the eleven bare digits into the
    // login field.
    fx.db.exec(QStringLiteral("insert into usuario (usua_chr_cpf, usua_var_nomeusuario, "
                              "usua_var_senha, usua_var_situacao, usua_var_tipoacesso) values "
                              "('111.111.111-11', 'CARLOS', 'demo', 'ATIVO', 'ADMINISTRADOR')"));
    // No answers are scripted: the run is expected to ask nothing, which the check on seen()
    // confirms at the end.
    ScriptedResponder answers;
    const std::unique_ptr<TF_Acesso> login = createMainForm(*fdm);
    QCOMPARE(F_Acesso.data(), login.get());

    // Both flags start as true, the failing value, so the main window case also fails if the
    // finished signal never comes.
    bool lookupsOpenWhenLoginClosed = true;
    bool mainWindowVisibleWhenLoginClosed = true;
    // A QPointer turns null when its window is deleted, so the handler below can still test it
    // after the main window is gone.
    QPointer<TF_Principal> main;
    // The state is taken at the moment the login form finishes. Looking after exec() has returned
    // would not show whether the main window and its tables were closed before that.
    connect(login.get(), &QDialog::finished, this, [&] {
        lookupsOpenWhenLoginClosed =
            fdm->tbvisita.isOpen() || fdm->tbentidade.isOpen() || fdm->tbresponsavel.isOpen();
        mainWindowVisibleWhenLoginClosed = main && main->isVisible();
    });

    login->show();
    // A zero timer fires once the event loop runs. Clicking before exec() would be too early,
    // because a request to quit has no effect on a loop that has not started.
    QTimer::singleShot(0, login.get(), [&] {
        if (!fromMainWindow) {
            login->btnfechar->click();
            return;
        }
        login->edcpf->setFocus();
        login->edcpf->setCursorPosition(0);
        QTest::keyClicks(login->edcpf, QStringLiteral("11111111111"));
        login->edsenha->setFocus();
        QTest::keyClicks(login->edsenha, QStringLiteral("demo"));
        // Registered before the click on btnacessar, so that it is already waiting when the main
        // window appears.
        whenShown<TF_Principal>([&](TF_Principal *w) {
            main = w;
            w->FecharSistema1->trigger();
        });
        login->btnacessar->click();
    });
    // The event loop of the program: it must end by itself. Should it not, end it with
    // another status after a while so that the test fails instead of hanging.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, [] { QCoreApplication::exit(99); });
    guard.start(30000);
    const int status = QApplication::exec();
    // The guard ends the loop with 99, so a program that does not end by itself is told apart from
    // one that does.
    QCOMPARE(status, 0);
    QVERIFY(!login->isVisible());
    QVERIFY(answers.seen().isEmpty());
    // These two checks belong to the main window case. In the other case nobody logs in, and no
    // main window is opened.
    if (fromMainWindow) {
        QVERIFY(!lookupsOpenWhenLoginClosed);
        QVERIFY(!mainWindowVisibleWhenLoginClosed);
    }
}

// Writes the reset settings through the client twice and reads them back, checking both the values
// and the raw bytes of the file.
void TestStartup::writeResetSettingsSealsThePasswords() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    // The file exists beforehand with a connection setting in it, to show later that the client
    // changes its own part and keeps the rest.
    SettingsFile before(path);
    before.setValue(QStringLiteral("Conexao"), QStringLiteral("Hostname"),
                    QStringLiteral("servidor"));
    before.save();

    // The first input line is the marker, the next ones a CPF and its password. The lines try the
    // edge cases: a password with a space inside, which must stay whole, a blank line, which is
    // skipped, a tab as separator, and a CPF given as bare digits, so that 22222222222 comes back
    // as 222.222.222-22.
    const CommandResult result =
        runClient({QStringLiteral("--write-reset-settings"), QStringLiteral("--settings"), path},
                  "Marca#Renova\n111.111.111-11 primeira Senha\n\n22222222222\tsegunda\n");
    QCOMPARE(result.exitCode, 0);
    const AccessSettings settings = AccessSettings::read(path);
    QCOMPARE(settings.resetMarker, QStringLiteral("Marca#Renova"));
    QCOMPARE(settings.resetTable.size(), 2);
    QCOMPARE(settings.resetTable[0].cpf, QStringLiteral("111.111.111-11"));
    QCOMPARE(settings.resetTable[0].password, QStringLiteral("primeira Senha"));
    QCOMPARE(settings.resetTable[1].cpf, QStringLiteral("222.222.222-22"));
    QCOMPARE(settings.resetTable[1].password, QStringLiteral("segunda"));
    // AccessSettings gives the passwords back in plain text, so whether they are sealed can be
    // seen only in the raw bytes.
    const QByteArray bytes = fileBytes(path);
    QVERIFY(!bytes.contains("Marca#Renova"));
    QVERIFY(!bytes.contains("primeira"));
    QVERIFY(!bytes.contains("segunda"));
    QVERIFY(bytes.contains("111.111.111-11")); // the CPFs stay readable
    // The connection settings are kept.
    QCOMPARE(SettingsFile(path).value(QStringLiteral("Conexao"), QStringLiteral("Hostname")),
             QStringLiteral("servidor"));

    // Writing again replaces the whole table.
    QCOMPARE(
        runClient({QStringLiteral("--write-reset-settings"), QStringLiteral("--settings"), path},
                  "Outra\n333.333.333-33 x\n")
            .exitCode,
        0);
    const AccessSettings again = AccessSettings::read(path);
    QCOMPARE(again.resetMarker, QStringLiteral("Outra"));
    // The first run left two entries. A size of one shows that the new table was not added to the
    // old one.
    QCOMPARE(again.resetTable.size(), 1);
    QCOMPARE(again.resetTable[0].cpf, QStringLiteral("333.333.333-33"));
}

// In each row the marker is a good first line and the fault is on the second, which is why the
// test looks for "Linha 2" in the error.
void TestStartup::writeResetSettingsRefusesBadLines_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("CPF without password") << QByteArray("M\n111.111.111-11\n");
    // Ten digits instead of eleven.
    QTest::newRow("short CPF") << QByteArray("M\n111.111.111-1 senha\n");
    QTest::newRow("letters in the CPF") << QByteArray("M\n111.111.11a-11 senha\n");
}

void TestStartup::writeResetSettingsRefusesBadLines() {
    QFETCH(QByteArray, input);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    const CommandResult result = runClient(
        {QStringLiteral("--write-reset-settings"), QStringLiteral("--settings"), path}, input);
    QCOMPARE(result.exitCode, 2);
    QVERIFY(result.output.contains(QStringLiteral("Linha 2")));
    // The refusal must come before anything is written: not even the valid marker of the first
    // line may leave a file behind.
    QVERIFY(!QFile::exists(path));
}

// The first run stores a marker and an entry, so that the empty values read at the end must come
// from the second run and not from a file that never held any.
void TestStartup::emptyResetInputSwitchesTheResetOff() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    QCOMPARE(
        runClient({QStringLiteral("--write-reset-settings"), QStringLiteral("--settings"), path},
                  "M\n111.111.111-11 a\n")
            .exitCode,
        0);
    QCOMPARE(runClient(
                 {QStringLiteral("--write-reset-settings"), QStringLiteral("--settings"), path}, "")
                 .exitCode,
             0);
    const AccessSettings settings = AccessSettings::read(path);
    QVERIFY(settings.resetMarker.isEmpty());
    QVERIFY(settings.resetTable.isEmpty());
}

void TestStartup::writeDownloadHost() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Conexao.ini"));
    QCOMPARE(runClient({QStringLiteral("--write-download-host"),
                        QStringLiteral("atualiza.example.com.br:8080"),
                        QStringLiteral("--settings"), path})
                 .exitCode,
             0);
    const AccessSettings settings = AccessSettings::read(path);
    QCOMPARE(settings.downloadHost, QStringLiteral("atualiza.example.com.br:8080"));
    // The port given with the host is carried into the address of the installer.
    QCOMPARE(settings.installerUrl(),
             QStringLiteral("http://atualiza.example.com.br:8080/sistema/Instalador.exe"));
    // A slash cannot be part of a host, so the value is refused with exit code 2.
    QCOMPARE(runClient({QStringLiteral("--write-download-host"), QStringLiteral("a/b"),
                        QStringLiteral("--settings"), path})
                 .exitCode,
             2);
}

// Each row gives the arguments, the exit code, a text the client must say and whether it keeps the
// display variables.
void TestStartup::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said"); // on standard output when it succeeds, else on error
    QTest::addColumn<bool>("display"); // false: no display and no platform asked for

    const QString needsDisplay = QStringLiteral(
        "visitas: o programa precisa de uma sessão gráfica e não encontrou nenhuma.");
    QTest::newRow("no display") << QStringList{} << 1 << needsDisplay << false;
    // Without a display that complaint comes first, with exit code 1. With a display an unknown
    // option gives 2, as a later row shows.
    QTest::newRow("an unknown option without a display")
        << QStringList{QStringLiteral("--nada")} << 1 << needsDisplay << false;
    QTest::newRow("--help in Portuguese without a display")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("Uso: ") << false;
    QTest::newRow("the options' heading in Portuguese")
        << QStringList{QStringLiteral("--help")} << 0 << QStringLiteral("\nOpções:\n") << false;
    // Just the end of the path is compared, since its beginning depends on the user's environment.
    QTest::newRow("--log-path without a display")
        << QStringList{QStringLiteral("--log-path")} << 0
        << QStringLiteral("/visitas/visitas.log\n") << false;
    // Exit code 2 and the complaint about the port show that the command got as far as checking
    // its values without needing a display.
    QTest::newRow("--write-settings without a display")
        << QStringList{QStringLiteral("--write-settings"), QStringLiteral("--port"),
                       QStringLiteral("0")}
        << 2 << QStringLiteral("Porta inválida: 0") << false;
    QTest::newRow("--version") << QStringList{QStringLiteral("--version")} << 0
                               << QStringLiteral("visitas %1\n").arg(QLatin1String(VISITAS_VERSION))
                               << true;
    QTest::newRow("-v") << QStringList{QStringLiteral("-v")} << 0
                        << QStringLiteral("visitas %1\n").arg(QLatin1String(VISITAS_VERSION))
                        << true;
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")} << 0
                            << QStringLiteral("--write-reset-settings") << true;
    // The unknown option wins over --version: the client reports the error instead of printing its
    // version and succeeding.
    QTest::newRow("an unknown option")
        << QStringList{QStringLiteral("--version"), QStringLiteral("--nada")} << 2
        << QStringLiteral("nada") << true;
    QTest::newRow("two settings commands at once")
        << QStringList{QStringLiteral("--write-download-host"), QStringLiteral("h"),
                       QStringLiteral("--write-reset-settings")}
        << 2 << QStringLiteral("Use um comando de gravação de cada vez.") << true;
    // Ports end at 65535, so 70000 is too high, as the 0 of the earlier row is too low.
    QTest::newRow("a port out of range")
        << QStringList{QStringLiteral("--write-settings"), QStringLiteral("--port"),
                       QStringLiteral("70000")}
        << 2 << QStringLiteral("Porta inválida: 70000") << true;
}

void TestStartup::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    QFETCH(bool, display);
    QTemporaryDir dir;
    // Whatever a command might write goes to a file of the test.
    arguments << QStringLiteral("--settings") << dir.filePath(QStringLiteral("Conexao.ini"));
    // Without a display the client loses the X11 and Wayland variables and also QT_QPA_PLATFORM,
    // which could otherwise choose a platform that needs no display.
    const CommandResult result = runClient(
        arguments, {},
        display ? QStringList{}
                : QStringList{QStringLiteral("DISPLAY"), QStringLiteral("WAYLAND_DISPLAY"),
                              QStringLiteral("QT_QPA_PLATFORM")});
    QCOMPARE(result.exitCode, exitCode);
    // Answers are expected on standard output and complaints on standard error, so a text sent to
    // the wrong one fails the test.
    if (exitCode == 0) {
        QVERIFY2(result.standardOutput.contains(said), qPrintable(result.standardOutput));
    } else {
        QVERIFY2(result.output.contains(said), qPrintable(result.output));
    }
    // Holds for each row: the commands either just print something or are refused, and a refused
    // one must not create the file.
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Conexao.ini"))));
}

// Typed at a terminal, the database password is asked for and never shown. The terminal is a
// pseudo-terminal that `script` opens; the password is typed once the prompt is there, as a
// user would, and `script` passes on everything the terminal shows.
void TestStartup::passwordIsNotEchoedAtATerminal() {
    if (QStandardPaths::findExecutable(QStringLiteral("script")).isEmpty())
        QSKIP("script (util-linux) is not installed");
    QTemporaryDir dir;
    const QString settings = dir.filePath(QStringLiteral("Conexao.ini"));
    QProcess process;
    // `script` hands this text to a shell, so the quotes keep a path with spaces together as one
    // argument.
    const QString command =
        QStringLiteral("'%1' --write-settings --auth shared --host servidor --user visitas "
                       "--database visitas --settings '%2'")
            .arg(QStringLiteral(VISITAS_EXE), settings);
    // With -q `script` adds no messages of its own, with -e it returns the exit code of the
    // command, which is checked below, and /dev/null takes the recording it would otherwise save.
    process.start(QStringLiteral("script"),
                  {QStringLiteral("-q"), QStringLiteral("-e"), QStringLiteral("-c"), command,
                   QStringLiteral("/dev/null")});
    QVERIFY(process.waitForStarted());
    QByteArray shown;
    // The prompt may arrive in pieces, so the output is gathered until the whole text is there.
    // Each wait has its own limit of 30 seconds, and a failure prints what was shown so far.
    while (!shown.contains("Senha da conta compartilhada: ")) {
        QVERIFY2(process.waitForReadyRead(30000), shown.constData());
        shown += process.readAllStandardOutput();
    }
    // Sent only after the prompt: typed earlier, the terminal itself might still echo it and the
    // check below would fail.
    process.write("segredo-digitado\n");
    QVERIFY(process.waitForFinished(30000));
    shown += process.readAllStandardOutput();
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(!shown.contains("segredo-digitado"), shown.constData());
    QVERIFY2(shown.contains(settings.toLocal8Bit()), shown.constData()); // where it wrote
    const QByteArray written = fileBytes(settings);
    // Shows that the file was read and holds a password entry, without which the next check would
    // prove nothing.
    QVERIFY2(written.contains("Password="), written.constData());
    QVERIFY(!written.contains("segredo-digitado"));
    // Reading the settings back must give the typed password, without the newline that ended it.
    QCOMPARE(SettingsFile(settings).connectionParams().password,
             QStringLiteral("segredo-digitado"));
}

// This main creates a QApplication, which the forms of the first test need.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
