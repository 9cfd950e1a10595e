#pragma once

// What the visit tests share: the office's users, entities and visits, and small readers of
// the visit list.
#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "screens/Ufdm.h"
#include "screens/common/DbControls.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QApplication>
#include <QDate>
#include <QList>
#include <QTest>
#include <QTimer>
#include <QWidget>

namespace visits {

inline const QString Admin = QStringLiteral("111.111.111-11");   // CARLOS, administrator
inline const QString Analyst = QStringLiteral("222.222.222-22"); // BRUNA, analyst

// Logs the office's administrator (CARLOS) or analyst (BRUNA) in through the login service, as
// his own account; his row's update flag set first. An access word the client does not know
// comes only from an older database's row: CARLOS then holds it, logged in the legacy shared
// mode (an account cannot be granted it).
inline void logIn(const QString &access, const QString &updateFlag = QStringLiteral("SIM")) {
    const QString cpf = access == QLatin1String("ANALISTA") ? Analyst : Admin;
    const bool known =
        access == QLatin1String("ANALISTA") || access == QLatin1String("ADMINISTRADOR");
    DataFixture &fx = DataFixture::current();
    fx.db.exec(QStringLiteral("update usuario set usua_var_atualizasistema = ?, "
                              "usua_var_tipoacesso = ? where usua_chr_cpf = ?"),
               {updateFlag, access, cpf});
    if (known)
        fx.logIn(cpf);
    else
        fx.logInShared(cpf);
}

// Two active entities of different analysts, whose names and descriptions sort differently,
// one inactive entity, and visits of both analysts in March 2025 and around it.
inline void addOffice(TestDatabase &db) {
    addUser(db, {.cpf = Admin, .name = QStringLiteral("CARLOS")});
    addUser(
        db,
        {.cpf = Analyst, .name = QStringLiteral("BRUNA"), .access = QStringLiteral("ANALISTA")});
    addEntity(db, {.id = 1,
                   .name = QStringLiteral("00001 PREFEITURA DE ALFA"),
                   .local = QStringLiteral("PREFEITURA ALFA"),
                   .contract = QStringLiteral("CONTRATO 1/2025 LOCAÇÃO"),
                   .analystCpf = Analyst});
    addEntity(db, {.id = 2,
                   .name = QStringLiteral("00002 CAMARA DE BETA"),
                   .local = QStringLiteral("CAMARA BETA"),
                   .contract = QStringLiteral("CONTRATO 2/2025"),
                   .analystCpf = Admin});
    addEntity(db, {.id = 3,
                   .name = QStringLiteral("00003 FUNDO DE GAMA"),
                   .local = QStringLiteral("AAA FUNDO"),
                   .status = QStringLiteral("INATIVA"),
                   .analystCpf = Analyst});
    struct V {
        int id, entity;
        QDate date;
        const char *status;
        QString cpf;
    };
    const V visitRows[] = {
        {1, 1, QDate(2025, 3, 10), "ATIVA", Analyst},
        {2, 2, QDate(2025, 3, 12), "ATIVA", Admin},
        {3, 1, QDate(2025, 3, 11), "CANCELADA", Admin},
        {4, 2, QDate(2025, 2, 1), "CANCELADA", Analyst},
        {5, 1, QDate(2025, 4, 20), "ATIVA", Admin},
        {6, 2, QDate(2025, 3, 31), "ATIVA", Analyst},
    };
    for (const V &v : visitRows)
        addVisit(
            db, {.id = v.id,
                 .entity = v.entity,
                 .date = v.date,
                 .status = QString::fromUtf8(v.status),
                 .analystCpf = v.cpf,
                 .analystName = v.cpf == Admin ? QStringLiteral("CARLOS") : QStringLiteral("BRUNA"),
                 .entityName = v.entity == 1 ? QStringLiteral("00001 PREFEITURA DE ALFA")
                                             : QStringLiteral("00002 CAMARA DE BETA"),
                 .local = v.entity == 1 ? QStringLiteral("PREFEITURA ALFA")
                                        : QStringLiteral("CAMARA BETA")});
}

// The numbers of the visits the shared visit dataset holds, top to bottom.
inline QList<int> heldVisits() {
    QList<int> ids;
    const Dataset &ds = fdm->tbvisita;
    if (!ds.isOpen()) return ids;
    const int f = ds.fieldIndex(QStringLiteral("visi_int_id"));
    for (int r = 0; r < ds.recordCount(); ++r)
        ids << ds.valueAt(r, f).toInt();
    return ids;
}

// Types a date's digits into a date edit from its first position, as a user does.
inline void typeDate(DbDateEdit *edit, const QString &digits) {
    edit->lineEdit()->setFocus();
    edit->lineEdit()->setCursorPosition(0);
    QTest::keyClicks(edit->lineEdit(), digits);
}

} // namespace visits
