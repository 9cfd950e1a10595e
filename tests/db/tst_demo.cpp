// The demo office of db/demo.sql: it loads, and its rows follow the rules the screens rely on.
#include "data/tables/Accents.h"
#include "data/tables/Visits.h"
#include "tests/support/TestDatabase.h"

#include <QDate>
#include <QRegularExpression>
#include <QTest>

// Loads the demo script into a test database and walks through its users, entities, requesters and
// visits in that order. The order matters: the entity pass fills a map of numbers and names, and
// the requester pass a map of names, and later passes compare the copied columns with them. Dates
// are judged against the current day, so the demo's visits have to move with the calendar. Besides
// checking each row, the test asks that the variants, such as cancelled visits or requesters
// without a CPF, really occur.
class TestDemo : public QObject {
    Q_OBJECT
private slots:
    void demoOfficeLoadsAndFollowsTheRules();
};

void TestDemo::demoOfficeLoadsAndFollowsTheRules() {
    TestDatabase db;
    db.loadFile(QStringLiteral("demo.sql"));

    // The two demo logins; no password in the table (the accounts hold them).
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from usuario where usua_var_senha is not "
                                      "null"))
                 .toInt(),
             0);
    const ResultSet users =
        db.query(QStringLiteral("select usua_chr_cpf, usua_var_tipoacesso from usuario where "
                                "usua_var_situacao = 'ATIVO' order by usua_chr_cpf"));
    // Checked before the rows are indexed, because a failure here returns from the test. The
    // query's order by CPF fixes which user is row 0 and which is row 1.
    QCOMPARE(int(users.rows.size()), 2);
    QCOMPARE(users.rows[0].value(0).toString(), QStringLiteral("111.111.111-11"));
    QCOMPARE(users.rows[0].value(1).toString(), QStringLiteral("ADMINISTRADOR"));
    QCOMPARE(users.rows[1].value(0).toString(), QStringLiteral("222.222.222-22"));
    QCOMPARE(users.rows[1].value(1).toString(), QStringLiteral("ANALISTA"));
    QCOMPARE(db.scalar(QStringLiteral("select count(*) from versao")).toInt(), 1);

    // Every entity's name begins with its number written with five digits.
    const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    const ResultSet entities = db.query(QStringLiteral(
        "select enti_int_id, enti_var_numentidade, enti_var_nomeentidade, enti_var_status "
        "from entidade"));
    QVERIFY(entities.rows.size() >= 10);
    QHash<int, QPair<QString, QString>> entity; // key -> number, name
    for (const auto &row : entities.rows) {
        const QString number = row.value(1).toString();
        const QString name = row.value(2).toString();
        QVERIFY2(fiveDigits.match(number).hasMatch(), qPrintable(number));
        // The blank is part of the prefix: number 00012 accepts "00012 NAME" but not "00012NAME".
        QVERIFY2(name.startsWith(number + QLatin1Char(' ')), qPrintable(name));
        QVERIFY(name.size() <= 120);
        entity.insert(row.value(0).toInt(), {number, name});
    }

    // Requesters: names as the client stores them, copies of their entity, CPFs formatted.
    const QRegularExpression cpf(QStringLiteral("^[0-9]{3}\\.[0-9]{3}\\.[0-9]{3}-[0-9]{2}$"));
    // The loop reads columns by position, so value(0) to value(7) follow the order of this select
    // list; a column added in the middle shifts the ones after it.
    const ResultSet requesters = db.query(QStringLiteral(
        "select resp_int_id, enti_int_id, resp_var_responsavel, resp_chr_cpf, "
        "resp_var_numentidade, resp_var_nomeentidade, resp_var_status, resp_var_vinculo "
        "from responsavel"));
    QSet<QString> statuses;
    int withCpf = 0, withoutCpf = 0;
    QSet<int> entitiesWithRequesters;
    QHash<int, QString> requesterName;
    const QStringList bonds = {"AGENTE POLITICO", "COMISSIONADO",   "EFETIVO", "EMPREGADO PUBLICO",
                               "ESTAGIARIO",      "JOVEM APRENDIZ", "TERCEIRO"};
    for (const auto &row : requesters.rows) {
        const QString name = row.value(2).toString();
        // Passes only for a name that is already in capitals and without accents: "JOSÉ" would
        // become "JOSE" and differ.
        QCOMPARE(Retira_Acentos(name.toUpper()), name);
        const int key = row.value(1).toInt();
        // Must come before entity[key], because operator[] on a QHash inserts an empty pair for an
        // unknown key instead of failing.
        QVERIFY(entity.contains(key));
        QCOMPARE(row.value(4).toString(), entity[key].first);
        QCOMPARE(row.value(5).toString(), entity[key].second);
        // A requester may have no CPF, but it must then be null: an empty text goes to the other
        // branch and fails the pattern.
        if (row.value(3).isNull()) {
            ++withoutCpf;
        } else {
            QVERIFY2(cpf.match(row.value(3).toString()).hasMatch(),
                     qPrintable(row.value(3).toString()));
            ++withCpf;
        }
        QVERIFY(bonds.contains(row.value(7).toString()));
        statuses << row.value(6).toString();
        entitiesWithRequesters << key;
        requesterName.insert(row.value(0).toInt(), name);
    }
    // Both kinds have to occur, or one of the branches above would have checked nothing.
    QVERIFY(withCpf > 0 && withoutCpf > 0);
    // Comparing whole sets checks two things at once: no other status occurs, and both of these
    // do.
    QCOMPARE(statuses, (QSet<QString>{QStringLiteral("ATIVO"), QStringLiteral("INATIVO")}));
    // Integer division rounds down, so with 11 entities more than 5, that is at least 6, need a
    // requester.
    QVERIFY(entitiesWithRequesters.size() > entity.size() / 2);

    // Visits: the last two years, both demo users, copies and weekday as the client writes
    // them, services without accents, cancelled ones with their reason, moment and author.
    const ResultSet visits = db.query(QStringLiteral(
        "select visi_int_id, enti_int_id, visi_dte_datavisita, visi_txt_tarefasrealizadas, "
        "enti_var_numentidade, visi_var_nomeentidade, visi_var_diasemana, visi_chr_cpftecnico, "
        "visi_var_status, visi_var_motivocancelamento, visi_dte_canceladodia, "
        "visi_var_canceladopor, resp_int_id, visi_var_assinatura, visi_dte_cadastradodia "
        "from visita"));
    QVERIFY(visits.rows.size() >= 100);
    const QDate today = QDate::currentDate();
    QDate oldest = today;
    QSet<QString> analysts;
    int cancelled = 0;
    for (const auto &row : visits.rows) {
        const QDate date = row.value(2).toDate();
        // On 20 March 2025 the earliest date allowed would be 17 March 2023: two years back and
        // three days more.
        QVERIFY(date <= today && date >= today.addYears(-2).addDays(-3));
        oldest = qMin(oldest, date);
        const QString services = row.value(3).toString();
        QCOMPARE(Retira_Acentos(services), services);
        const int key = row.value(1).toInt();
        QCOMPARE(row.value(4).toString(), entity[key].first);
        QCOMPARE(row.value(5).toString(), entity[key].second);
        QCOMPARE(row.value(6).toString(), Nome_DiaSemana(date));
        // QDate counts from Monday as 1 to Sunday as 7, so visits fall on Monday to Friday only.
        QVERIFY(date.dayOfWeek() <= 5);
        analysts << row.value(7).toString();
        // A visit without a requester is allowed and its signature is not checked. With one, the
        // signature must be that requester's name; an unknown key gives an empty name here.
        if (!row.value(12).isNull())
            QCOMPARE(row.value(13).toString(), requesterName.value(row.value(12).toInt()));
        QVERIFY(row.value(14).toDateTime() <= QDateTime::currentDateTime());
        if (row.value(8).toString() == QLatin1String("CANCELADA")) {
            ++cancelled;
            QVERIFY(!row.value(9).toString().isEmpty());
            QVERIFY(row.value(10).toDateTime() >= row.value(14).toDateTime());
            QVERIFY(!row.value(11).toString().isEmpty());
        } else {
            QCOMPARE(row.value(8).toString(), QStringLiteral("ATIVA"));
            // An active visit's reason must be null; an empty text would fail.
            QVERIFY(row.value(9).isNull());
        }
    }
    // The visits must reach back more than eighteen months: on 20 March 2025 the oldest would have
    // to lie before 20 September 2023.
    QVERIFY(oldest < today.addYears(-1).addMonths(-6));
    QCOMPARE(analysts,
             (QSet<QString>{QStringLiteral("111.111.111-11"), QStringLiteral("222.222.222-22")}));
    QVERIFY(cancelled > 0);
}

QTEST_MAIN(TestDemo)
#include "tst_demo.moc"
