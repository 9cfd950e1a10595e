#pragma once

#include <QString>
#include <QVariant>

class TestDatabase;

// One row builder for the tables the tests fill. Every field has a sensible default, so a test
// names only what it is about:
//   addEntity(db, {.id = 7, .local = "CAMARA DE ARAXA"});
//   addVisit(db, {.id = 1, .entity = 7, .date = QDate(2025, 3, 4), .status = "CANCELADA"});

struct UserRow {
    QString cpf = QStringLiteral("111.111.111-11");
    QString name = QStringLiteral("CARLOS");
    QString password = QStringLiteral("demo"); // stored as given
    QString status = QStringLiteral("ATIVO");
    QString access = QStringLiteral("ADMINISTRADOR");
    QString updatesSystem = QStringLiteral("SIM");
};
void addUser(TestDatabase &db, const UserRow &row = {});

// The released version row the client checks at login ("6.0" of 08/04/2025).
void addReleasedVersion(TestDatabase &db);

struct EntityRow {
    int id = 1;
    QString name;   // default: the number with five digits, a blank and "ENTIDADE <id>"
    QString number; // default: the id with five digits
    QString local;  // default: "LOCAL <id>"
    QString status = QStringLiteral("ATIVA");
    QString city = QStringLiteral("ARAXA");
    QVariant contract;   // enti_txt_objetocontrato
    QVariant analystCpf; // enti_chr_cpfanalista, null by default
};
void addEntity(TestDatabase &db, const EntityRow &row);

struct RequesterRow {
    int id = 1;
    int entity = 1;
    QString name; // default: "SOLICITANTE <id>"
    QVariant cpf; // null by default
    QString bond = QStringLiteral("PREFEITO");
    QString status = QStringLiteral("ATIVO");
    QString entityNumber; // default: the entity's id with five digits
    QString entityName;   // default: as EntityRow's default name
};
void addRequester(TestDatabase &db, const RequesterRow &row);

struct VisitRow {
    int id = 1;
    int entity = 1;
    QVariant date; // null by default
    QString status = QStringLiteral("ATIVA");
    QString analystCpf = QStringLiteral("111.111.111-11");
    QString analystName = QStringLiteral("CARLOS");
    QVariant requester;   // resp_int_id, null by default
    QString entityNumber; // default: the entity's id with five digits
    QString entityName;   // default: as EntityRow's default name
    QString local;        // default: "LOCAL <entity>"
    QString services = QStringLiteral("Instalacao do sistema de folha de pagamento.");
    QVariant weekday;   // null by default
    QVariant signature; // visi_var_assinatura, null by default
};
void addVisit(TestDatabase &db, const VisitRow &row);
