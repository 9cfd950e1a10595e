// The file dialogs speak the client's language on every desktop: on a GTK desktop, whose
// platform theme would put up GTK's own dialog in the desktop's words, the export's "save as"
// is Qt's dialog, translated. The check runs this program again under a private X server
// with the GTK platform theme; the child reports the buttons of the dialog it saw.
#include "screens/common/DataGrid.h"
#include "screens/common/GridExport.h"
#include "screens/common/Screen.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>

namespace {

// Opens the export's dialog as a user would and prints what it shows: "qt:" and the texts of
// its buttons when it is Qt's dialog. A dialog of the platform's own never shows as a Qt
// window: the child then ends after a while, having printed nothing.
int gtkChild(int argc, char **argv) {
    QApplication app(argc, argv);
    applyTheme(app);
    loadTranslations(app);
    QTimer::singleShot(8000, [] {
        std::puts("no Qt dialog appeared");
        std::fflush(stdout);
        std::_Exit(3);
    });
    QTimer::singleShot(300, [] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog) return; // the timer above ends the child
        QStringList texts;
        if (auto *box = dialog->findChild<QDialogButtonBox *>())
            for (QAbstractButton *button : box->buttons())
                texts << button->text().remove(QLatin1Char('&'));
        std::printf("qt:%s\n", qPrintable(texts.join(QLatin1Char('|'))));
        std::fflush(stdout);
        dialog->reject();
    });
    DataGrid grid;
    GridExport::exportGrid(nullptr, grid, QStringLiteral("VISITAS"));
    return 0;
}

} // namespace

class TestFileDialogs : public QObject {
    Q_OBJECT
private slots:
    void theSaveDialogIsTranslatedUnderGtk();
};

void TestFileDialogs::theSaveDialogIsTranslatedUnderGtk() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) QSKIP("xvfb-run is not installed (scripts/install-deps.sh)");
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QT_QPA_PLATFORMTHEME"), QStringLiteral("gtk3"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    child.setProcessEnvironment(env);
    child.start(xvfb, {QStringLiteral("-a"), QApplication::applicationFilePath(),
                       QStringLiteral("--gtk-child")});
    QVERIFY(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    QVERIFY2(out.contains(QLatin1String("qt:")), qPrintable(out + child.readAllStandardError()));
    const QStringList buttons =
        out.section(QLatin1String("qt:"), 1).trimmed().split(QLatin1Char('|'));
    QVERIFY2(buttons.contains(QStringLiteral("Salvar")), qPrintable(out));
    QVERIFY2(buttons.contains(QStringLiteral("Cancelar")), qPrintable(out));
}

int main(int argc, char **argv) {
    if (argc > 1 && qstrcmp(argv[1], "--gtk-child") == 0) return gtkChild(1, argv);
    QApplication app(argc, argv);
    TestFileDialogs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_filedialogs.moc"
