// What a visit is when it is registered, changed and cancelled (data/Visits): the columns the
// rules write into the visit dataset's row, posted to a real database and read back.
#include "data/sql/Dataset.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Entities.h"
#include "data/tables/Requesters.h"
#include "data/tables/Visits.h"
#include "screens/Ufdm.h"
#include "tests/support/Rows.h"
#include "tests/support/TestDatabase.h"

#include <QTest>

namespace {

// Runs three cases, registration, change and cancellation, against a fresh fixture holding visit
// 1, which Carlos registered. Each case puts the shared visit dataset into append or edit mode,
// sets what a user would type, lets one of the Visits fill functions complete the row for Bruna,
// and posts it. The row is then read back with a separate query, so the comparison is with what
// the database holds and not with the dataset's buffer. Each case lists the columns that must have
// a new value and those that must still match the snapshot taken before the post.
const QString Carlos = QStringLiteral("111.111.111-11"); // registered visit 1
const QString Bruna = QStringLiteral("222.222.222-22");  // saves or cancels in every case
// Passed to the fill functions in place of the clock, so the stored moments can be compared
// exactly. It falls on a Thursday, unlike either visit date, so a weekday taken from it would not
// match.
const QDateTime Now(QDate(2025, 3, 20), QTime(14, 5, 6));
const QString Contract = QStringLiteral("CONTRATO 1/2025 LOCAÇÃO");
// Serves both as the requester's name and as the signature, with its accent: the registration case
// expects the signature to be the name of requester 1, unchanged.
const QString Requester = QStringLiteral("JOSÉ DA SILVA");

// Reads one visit as a map from column name to value. An id without a row gives an empty map,
// which the caller has to tell apart from a row full of nulls.
QVariantMap storedVisit(TestDatabase &db, int id) {
    const ResultSet r =
        db.query(QStringLiteral("select * from visita where visi_int_id = ?"), {id});
    QVariantMap row;
    if (r.rows.empty()) return row;
    for (size_t c = 0; c < r.columns.size(); ++c)
        row.insert(r.columns[c].name, r.rows[0][int(c)]);
    return row;
}

// A value as a comparable text: null, date-times and dates whatever type carries them.
QString shown(const QVariant &v) {
    // Null has to be tested first, because a null date would otherwise turn into an empty text. A
    // column that is absent from a map gives an invalid QVariant, which also comes out as
    // "(null)".
    if (v.isNull()) return QStringLiteral("(null)");
    // ISODate stops at whole seconds, so Now becomes 2025-03-20T14:05:06 on both sides, whatever
    // fraction a value carries.
    if (v.metaType() == QMetaType::fromType<QDateTime>())
        return v.toDateTime().toString(Qt::ISODate);
    if (v.metaType() == QMetaType::fromType<QDate>()) return v.toDate().toString(Qt::ISODate);
    return v.toString();
}

} // namespace

class TestVisits : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs the two slots by name: savedColumns runs once for each row that
    // savedColumns_data adds.
    void savedColumns_data();
    void savedColumns();
};

void TestVisits::savedColumns_data() {
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QVariantMap>("expected"); // columns as stored after the post
    QTest::addColumn<QStringList>("kept");     // columns left as visit 1 had them

    const QVariant null;
    // The services lose their accents while the contract and the signature keep theirs. The
    // weekday is that of the visit date set in the test, 5 March 2025, a Wednesday. The null
    // columns must stay unset until a change or a cancellation.
    QTest::newRow("registration") << "registration"
                                  << QVariantMap{{"visi_var_status", "ATIVA"},
                                                 {"visi_dte_cadastradodia", Now},
                                                 {"visi_chr_cpfanalista", Bruna},
                                                 {"visi_var_assinatura", Requester},
                                                 {"visi_var_nometecnico", "BRUNA"},
                                                 {"visi_chr_cpftecnico", Bruna},
                                                 {"visi_var_diasemana", "QUARTA-FEIRA"},
                                                 {"visi_txt_objetocontrato", Contract},
                                                 {"visi_txt_tarefasrealizadas",
                                                  "Instalacao e configuracao do modulo"},
                                                 {"visi_dte_alteradodia", null},
                                                 {"visi_dte_canceladodia", null},
                                                 {"visi_var_canceladopor", null}}
                                  << QStringList{};
    // Another user's save makes her the visit's analyst; who registered it, when, and the
    // signature stay.
    QTest::newRow("change") << "change"
                            << QVariantMap{{"visi_var_nometecnico", "BRUNA"},
                                           {"visi_chr_cpftecnico", Bruna},
                                           {"visi_var_diasemana", "SEGUNDA-FEIRA"},
                                           {"visi_txt_objetocontrato", Contract},
                                           {"visi_txt_tarefasrealizadas", "Atualizacao da folha"},
                                           {"visi_dte_alteradodia", Now}}
                            << QStringList{"visi_var_status", "visi_chr_cpfanalista",
                                           "visi_dte_cadastradodia", "visi_var_assinatura",
                                           "visi_dte_canceladodia"};
    // The reason is typed in lower case and expected in capitals. Bruna appears only as the one
    // who cancelled; the technician columns keep what visit 1 had, and the moment of change is not
    // touched.
    QTest::newRow("cancellation")
        << "cancellation"
        << QVariantMap{{"visi_var_status", "CANCELADA"},
                       {"visi_var_motivocancelamento", "VISITA EM DUPLICIDADE"},
                       {"visi_dte_canceladodia", Now},
                       {"visi_var_canceladopor", "BRUNA"}}
        << QStringList{"visi_var_nometecnico",       "visi_chr_cpftecnico",
                       "visi_var_diasemana",         "visi_txt_objetocontrato",
                       "visi_txt_tarefasrealizadas", "visi_dte_alteradodia",
                       "visi_dte_cadastradodia",     "visi_chr_cpfanalista"};
}

void TestVisits::savedColumns() {
    QFETCH(QString, operation);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, kept);
    DataFixture fx(DataFixture::Session::DatabaseAdministrator);
    addUser(fx.db, {.cpf = Carlos, .name = QStringLiteral("CARLOS")});
    addUser(fx.db,
            {.cpf = Bruna, .name = QStringLiteral("BRUNA"), .access = QStringLiteral("ANALISTA")});
    addEntity(fx.db, {.id = 1, .contract = Contract});
    addRequester(fx.db, {.id = 1, .entity = 1, .name = Requester});
    addVisit(fx.db, {.id = 1,
                     .entity = 1,
                     .date = QDate(2025, 3, 10),
                     .analystCpf = Carlos,
                     .analystName = QStringLiteral("CARLOS"),
                     .requester = 1,
                     .services = QStringLiteral("Atualização da folha"),
                     .signature = Requester});
    // Has to be read before the post, since the kept columns are compared with it. Registration
    // works on visit 2 and keeps nothing, so the snapshot goes unused there.
    const QVariantMap before = storedVisit(fx.db, 1);
    // The lists the visit's entity and requester are looked up in, as the visit form has them.
    fdm->tbentidade.load(Entities::activeChoice());
    fdm->tbresponsavel.load(Requesters::all());
    Dataset &visit = fdm->tbvisita;
    visit.open();
    CurrentUser bruna;
    bruna.assign(QStringLiteral("BRUNA"), Bruna, QStringLiteral("ANALISTA"), QStringLiteral("SIM"));

    int id = 1;
    if (operation == QLatin1String("registration")) {
        // Visit 1 already holds the first key; the same id later selects the new row for the
        // check.
        id = 2;
        visit.append();
        visit.setValue(QStringLiteral("marcar"), QStringLiteral("1"));
        visit.setValue(QStringLiteral("visi_int_id"), id);
        visit.setValue(QStringLiteral("enti_int_id"), 1);
        visit.setValue(QStringLiteral("resp_int_id"), 1);
        visit.setValue(QStringLiteral("visi_dte_datavisita"), QDate(2025, 3, 5));
        visit.setValue(QStringLiteral("visi_txt_tarefasrealizadas"),
                       QStringLiteral("Instalação e configuração do módulo"));
        // Called once the keys, the date and the services are in the row. Weekday, signature and
        // contract are never set by the test, so they have to come from the date, requester 1 and
        // entity 1.
        Visits::fillRegistration(visit, bruna, Now);
    } else {
        // A failed QVERIFY returns from the test, so edit is not reached with the dataset on some
        // other row.
        QVERIFY(visit.locate(QStringLiteral("visi_int_id"), 1));
        visit.edit();
        if (operation == QLatin1String("change")) {
            // Nothing is typed before this call: the services added as "Atualização da folha" must
            // still be stored as "Atualizacao da folha", and the weekday comes from 10 March 2025,
            // a Monday.
            Visits::fillChange(visit, bruna, Now);
        } else {
            visit.setValue(QStringLiteral("visi_var_motivocancelamento"),
                           QStringLiteral("visita em duplicidade"));
            Visits::fillCancellation(visit, bruna, Now);
        }
    }
    visit.post();

    const QVariantMap after = storedVisit(fx.db, id);
    // Without this check a missing row would pass for each expected null, since every column of an
    // empty map reads as "(null)".
    QVERIFY(!after.isEmpty());
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QVERIFY2(shown(after.value(it.key())) == shown(it.value()),
                 qPrintable(QStringLiteral("%1: %2").arg(it.key(), shown(after.value(it.key())))));
    for (const QString &column : kept)
        QVERIFY2(shown(after.value(column)) == shown(before.value(column)),
                 qPrintable(QStringLiteral("%1: %2").arg(column, shown(after.value(column)))));
}

QTEST_MAIN(TestVisits)
#include "tst_visits.moc"
