/*
 * Asks for an entity and a month, then for a PDF file, and has that month's statement written
 * there under a progress window. saveMonthlyStatement runs the two dialogs in that order and hands
 * their answers to writeMonthlyStatement, which also works alone once entity, month and path are
 * known. Giving up in either dialog, or a statement that was not written, comes back as an empty
 * path, while a failure comes out as an exception. The writing blocks its caller, so the progress
 * callback is what keeps the window alive.
 */
#include "screens/visits/MonthlyStatementDialog.h"

#include "data/settings/FirmSettings.h"
#include "data/settings/Settings.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Entities.h"
#include "reports/MonthlyStatement.h"
#include "screens/Ufdm.h"
#include "screens/common/Edits.h"
#include "screens/common/Handlers.h"
#include "screens/common/Screen.h"
#include "screens/reports/PreviewWindow.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

TFExtratoMensal::TFExtratoMensal(QWidget *parent, const QStringList &entities,
                                 const QString &entity, const QDate &month)
    : QDialog(parent) {
    setObjectName(QStringLiteral("FExtratoMensal"));
    setWindowTitle(Screen::Caption);
    auto *layout = new QVBoxLayout(this);
    auto *title = new QLabel(QStringLiteral("EXTRATO MENSAL DE VISITAS"), this);
    title->setFont(narrowFont(13, true));
    layout->addWidget(title);
    auto *form = new QFormLayout;
    cbentidade = new QComboBox(this);
    cbentidade->setObjectName(QStringLiteral("cbentidade"));
    cbentidade->addItems(entities);
    // An entity missing from the list gives -1, which leaves the box with nothing chosen;
    // btngerarClick then insists on a choice.
    cbentidade->setCurrentIndex(entities.indexOf(entity));
    cbentidade->setMinimumWidth(420);
    edmes = new QLineEdit(this);
    edmes->setObjectName(QStringLiteral("edmes"));
    // Untyped positions are dropped from text() while the slash stays, so a half-filled field
    // reads like "03/" and fails to parse in month().
    edmes->setInputMask(QStringLiteral("99/9999"));
    if (month.isValid()) edmes->setText(month.toString(QStringLiteral("MM/yyyy")));
    auto *lbentidade = new QLabel(QStringLiteral("ENTIDADE"), this);
    auto *lbmes = new QLabel(QStringLiteral("MÊS (MM/AAAA)"), this);
    for (QLabel *l : {lbentidade, lbmes})
        l->setFont(narrowFont(11, true));
    form->addRow(lbentidade, cbentidade);
    form->addRow(lbmes, edmes);
    layout->addLayout(form);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btngerar = new QPushButton(QStringLiteral("GERAR"), this);
    btngerar->setObjectName(QStringLiteral("btngerar"));
    btngerar->setDefault(true);
    btnfechar = new QPushButton(QStringLiteral("FECHAR"), this);
    btnfechar->setObjectName(QStringLiteral("btnfechar"));
    buttons->addWidget(btngerar);
    buttons->addWidget(btnfechar);
    layout->addLayout(buttons);
    connect(btngerar, &QPushButton::clicked, this, handler(this, &TFExtratoMensal::btngerarClick));
    connect(btnfechar, &QPushButton::clicked, this, &QDialog::reject);
}

QString TFExtratoMensal::entity() const {
    return cbentidade->currentText();
}

QDate TFExtratoMensal::month() const {
    // Putting a day in front turns the month into a full date: "03/2025" is read as "01/03/2025",
    // 1 March 2025, while "13/2025" gives no date. The 1900 floor refuses years that parse but
    // cannot be meant, such as "03/1025".
    const QDate first =
        QDate::fromString(QStringLiteral("01/") + edmes->text(), QStringLiteral("dd/MM/yyyy"));
    return first.isValid() && first.year() >= 1900 ? first : QDate();
}

// Neither check returns by itself, so warnAndStop has to leave the handler, or accept() would be
// reached with a missing entity or month. That is also why the focus is moved before the warning.
// Callers can therefore rely on entity() and month() being usable after an accepted dialog.
void TFExtratoMensal::btngerarClick() {
    if (cbentidade->currentIndex() < 0) {
        cbentidade->setFocus();
        warnAndStop(QStringLiteral("AVISO"), QStringLiteral("Escolha a ENTIDADE do extrato."));
    }
    if (!month().isValid()) {
        edmes->setFocus();
        warnAndStop(
            QStringLiteral("AVISO"),
            QStringLiteral("Informe o MÊS do extrato como MM/AAAA (por exemplo, 03/2025)."));
    }
    accept();
}

bool writeMonthlyStatement(QWidget *parent, Tfdm &dm, const QString &entity, const QDate &month,
                           const QString &path) {
    // The settings file the data module already uses comes first; one is searched for when it
    // names none.
    const FirmSettings firm = FirmSettings::read(
        dm.settingsPath().isEmpty() ? SettingsFile::find().path : dm.settingsPath());
    const QString what = QStringLiteral("Gerando %1").arg(QFileInfo(path).fileName());
    // A range of 0 to 0 shows a busy bar without a percentage until the first progress call brings
    // the real total.
    QProgressDialog dialog(what, QStringLiteral("Cancelar"), 0, 0, parent);
    dialog.setObjectName(QStringLiteral("Progresso"));
    dialog.setWindowTitle(Screen::Caption);
    dialog.setWindowModality(Qt::WindowModal);
    // In milliseconds: a statement that is done sooner does not flash a window.
    dialog.setMinimumDuration(400);
    // With these two on, setValue reaching the maximum would reset and hide the window while the
    // last step may still be running.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    // Called often while a sheet comes from the server: the window is kept painting and
    // answering, its text changed at each step.
    int shown = -1;
    // `done` counts finished steps and the label names the one under way: with 5 steps, done 0
    // reads "etapa 1 de 5" and done 4 "etapa 5 de 5". At done 5 the cap keeps it at 5 rather than
    // 6. Starting `shown` at -1 makes the first call, with done 0, set the text too.
    const MonthlyStatement::Progress progress = [&](int done, int total) {
        if (done != shown) {
            dialog.setMaximum(total);
            dialog.setValue(std::min(done, total));
            dialog.setLabelText(QStringLiteral("%1: etapa %2 de %3")
                                    .arg(what)
                                    .arg(std::min(done + 1, total))
                                    .arg(total));
            shown = done;
        }
        // Runs on every call, even when the step is unchanged, because a click on "Cancelar" is
        // noticed only when events are processed. The result turns false once that has happened.
        QCoreApplication::processEvents();
        return !dialog.wasCanceled();
    };
    // Override cursors are stacked, so this one must be taken off exactly once on both ways out;
    // the catch block does it for a failure and passes the exception on unchanged.
    QApplication::setOverrideCursor(Qt::BusyCursor);
    std::optional<MonthlyStatement::Written> written;
    try {
        written =
            MonthlyStatement::write(dm.conexao, firm, currentUser(), entity, month, path, progress);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        throw;
    }
    QApplication::restoreOverrideCursor();
    return written.has_value();
}

QString saveMonthlyStatement(QWidget *parent, Tfdm &dm, const QStringList &entities,
                             const QString &entity, const QDate &month) {
    // Stays alive to the end of the function, as entity() and month() read its controls again
    // after it has closed.
    TFExtratoMensal choice(parent, entities, entity, month);
    if (choice.exec() != QDialog::Accepted) return {};
    const QString number = Entities::entityNumber(choice.entity()).toString();
    // For entity number 12 and March 2025 the name is "Extrato 12 03-2025"; the month is written
    // with a dash because a slash would be taken for a folder separator.
    const QFileInfo suggested(PreviewWindow::suggestedPdfPath(
        QStringLiteral("Extrato %1 %2")
            .arg(number, choice.month().toString(QStringLiteral("MM-yyyy")))));
    QFileDialog dialog(parent, QStringLiteral("Salvar como"), suggested.absolutePath());
    dialog.setObjectName(QStringLiteral("SalvarComo"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({PreviewWindow::PdfFilter});
    // Added by the dialog when the name is typed without an extension.
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.selectFile(suggested.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    const QString path = dialog.selectedFiles().first();
    return writeMonthlyStatement(parent, dm, choice.entity(), choice.month(), path) ? path
                                                                                    : QString();
}
