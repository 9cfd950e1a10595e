/*
 * Sets up the data module the screens share: one connection, the datasets working on it and the
 * data sources attached to some of them. The constructor finds the settings, passes the connection
 * its parameters and calls declareFields(), which gives each dataset its SQL, its typed fields
 * and, where rows are to be written, the table and key to update. The small functions at the top
 * build the field definitions and can be nested. Nothing here opens a dataset; that is left to the
 * module's users.
 */
#include "screens/Ufdm.h"

#include "data/settings/Settings.h"

namespace {

// A text column limited by size; a memo is limited by maxBytes instead.
FieldDef text(const QString &name, int size) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::String;
    f.size = size;
    return f;
}

// A TEXT column: up to 65,535 bytes of UTF-8 (an accented letter takes two, an emoji four).
FieldDef memo(const QString &name) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::Text;
    // Counted in bytes, not letters: a text made only of two-byte accented letters ends at 32,767
    // of them.
    f.maxBytes = 65535;
    return f;
}

// By default the column may be empty and has no display format; keys and mandatory references pass
// required as true.
FieldDef integer(const QString &name, bool required = false, const QString &format = {}) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::Int;
    f.required = required;
    f.displayFormat = format;
    return f;
}

// For columns that hold a day alone, such as the date of a visit. Moments of registration, change
// or cancellation use dateTime().
FieldDef date(const QString &name) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::Date;
    return f;
}

FieldDef dateTime(const QString &name) {
    FieldDef f;
    f.name = name;
    f.type = FieldType::DateTime;
    return f;
}

// A field with the caption the screens show above its control.
FieldDef labelled(FieldDef f, const QString &label) {
    // The definition arrives by value, so the result of another builder can be wrapped directly,
    // as in labelled(text(...), ...).
    f.label = label;
    return f;
}

// The constant "1" that every list query selects in front of a table's columns.
FieldDef marcar() {
    FieldDef f = text(QStringLiteral("marcar"), 1);
    f.required = true;
    // The column exists only in the query's result, so it must stay out of what is written to the
    // table.
    f.stored = false;
    return f;
}

// The columns of visita; `scale` widens the texts as the weekday backfill declares them.
void addVisitaFields(Dataset &ds, bool backfill) {
    // With the backfill a 200 text is declared as 800. The factor applies as far as
    // visi_var_canceladopor; the requester's bond and the weekday after it have the same size in
    // both uses.
    const int w = backfill ? 4 : 1;
    ds.addField(integer(QStringLiteral("visi_int_id"), true,
                        backfill ? QString() : QStringLiteral("00000")));
    // A visit must have an entity, whereas the requester's resp_int_id further down is not
    // required.
    ds.addField(labelled(integer(QStringLiteral("enti_int_id"), true), QStringLiteral("ENTIDADE")));
    ds.addField(labelled(date(QStringLiteral("visi_dte_datavisita")), QStringLiteral("DATA")));
    ds.addField(labelled(memo(QStringLiteral("visi_txt_tarefasrealizadas")),
                         QStringLiteral("SERVIÇOS ADICIONAIS")));
    // The requester's name as the requester box shows it.
    ds.addField(labelled(text(QStringLiteral("visi_var_assinatura"), 200 * w),
                         QStringLiteral("SOLICITANTE")));
    ds.addField(text(QStringLiteral("enti_var_numentidade"), 10 * w));
    // The entity's name is also a column of the visit itself, and both reports print it from here
    // without consulting tbentidade.
    ds.addField(text(QStringLiteral("visi_var_nomeentidade"), 200 * w));
    ds.addField(text(QStringLiteral("visi_var_local"), 80 * w));
    ds.addField(text(QStringLiteral("visi_var_nometecnico"), 180 * w));
    ds.addField(text(QStringLiteral("visi_chr_cpftecnico"), 14 * w));
    ds.addField(dateTime(QStringLiteral("visi_dte_cadastradodia")));
    ds.addField(dateTime(QStringLiteral("visi_dte_alteradodia")));
    ds.addField(text(QStringLiteral("visi_chr_cpfanalista"), 14 * w));
    ds.addField(text(QStringLiteral("visi_var_status"), 20 * w));
    ds.addField(labelled(text(QStringLiteral("visi_var_motivocancelamento"), 220 * w),
                         QStringLiteral("MOTIVO CANCELAMENTO")));
    ds.addField(dateTime(QStringLiteral("visi_dte_canceladodia")));
    ds.addField(text(QStringLiteral("visi_var_canceladopor"), 200 * w));
    ds.addField(labelled(integer(QStringLiteral("resp_int_id")), QStringLiteral("SOLICITANTE")));
    ds.addField(text(QStringLiteral("visi_var_vinculosolicitante"), 200));
    ds.addField(text(QStringLiteral("visi_var_diasemana"), 120));
    // Declared for the main visits dataset only; the visit sheet prints its contract memo from
    // this field.
    if (!backfill) ds.addField(memo(QStringLiteral("visi_txt_objetocontrato")));
}

} // namespace

// The datasets receive the connection's address here and its parameters are set in the body,
// before any dataset can be opened. They are members and also have this object as parent: members
// are destroyed before the QObject base, so they have left its list of children by then and are
// not deleted twice.
Tfdm::Tfdm(QObject *parent, const QString &settingsPath)
    : QObject(parent), tbuser(&conexao, QStringLiteral("tbuser"), this),
      tbusuario(&conexao, QStringLiteral("tbusuario"), this),
      tbvisita(&conexao, QStringLiteral("tbvisita"), this),
      tbentidade(&conexao, QStringLiteral("tbentidade"), this),
      tbresponsavel(&conexao, QStringLiteral("tbresponsavel"), this),
      tbdiasemana(&conexao, QStringLiteral("tbdiasemana"), this),
      tbversao(&conexao, QStringLiteral("tbversao"), this),
      tbusuarios(&conexao, QStringLiteral("tbusuarios"), this),
      dsvisita(&tbvisita, QStringLiteral("dsvisita"), this),
      dsentidade(&tbentidade, QStringLiteral("dsentidade"), this),
      dsresponsavel(&tbresponsavel, QStringLiteral("dsresponsavel"), this),
      dsusuario(&tbusuario, QStringLiteral("dsusuario"), this),
      dsusuarios(&tbusuarios, QStringLiteral("dsusuarios"), this), m_settingsPath(settingsPath) {
    setObjectName(QStringLiteral("fdm"));
    // A path given by the caller replaces the whole search list; an empty one means the usual
    // places are tried.
    const SettingsLookup settings = SettingsFile::find(
        settingsPath.isEmpty() ? SettingsFile::searchPaths() : QStringList{settingsPath});
    // When no file was found, the first place searched is kept, so the module still has a path to
    // name. That case needs the searched list to hold at least one entry.
    m_settingsPath = settings.path.isEmpty() ? settings.searched.constFirst() : settings.path;
    conexao.setParams(settings.connectionParams());
    declareFields();
}

// Gives each dataset its statement first, then its fields, then the table and key for updates.
// tbversao and tbusuarios are given no update table.
void Tfdm::declareFields() {
    // The user's row, loaded at login; the fixed CPF is replaced before every opening.
    tbuser.setSql(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, usua_var_tipoacesso, "
                                 "usua_dte_ultimoacesso, usua_var_atualizasistema, "
                                 "usua_var_usandoversao from usuario where usua_chr_cpf = "
                                 "'000.000.000-00'"));
    tbuser.addField(text(QStringLiteral("usua_var_nomeusuario"), 200));
    tbuser.addField(text(QStringLiteral("usua_chr_cpf"), 14));
    tbuser.addField(text(QStringLiteral("usua_var_tipoacesso"), 50));
    tbuser.addField(dateTime(QStringLiteral("usua_dte_ultimoacesso")));
    tbuser.addField(text(QStringLiteral("usua_var_atualizasistema"), 40));
    tbuser.addField(text(QStringLiteral("usua_var_usandoversao"), 40));
    // Users are keyed by their CPF, a text, while the other updatable tables here have integer
    // ids.
    tbuser.setUpdateTable(QStringLiteral("usuario"), QStringLiteral("usua_chr_cpf"));

    // Kept apart from tbuser because it carries the password column, which no other dataset here
    // selects.
    tbusuario.setSql(QStringLiteral("select usua_var_nomeusuario, usua_chr_cpf, usua_var_senha "
                                    "from usuario where usua_chr_cpf = '000.000.000-00'"));
    tbusuario.addField(text(QStringLiteral("usua_var_nomeusuario"), 200));
    tbusuario.addField(text(QStringLiteral("usua_chr_cpf"), 14));
    tbusuario.addField(
        labelled(text(QStringLiteral("usua_var_senha"), 200), QStringLiteral("NOVA SENHA")));
    tbusuario.setUpdateTable(QStringLiteral("usuario"), QStringLiteral("usua_chr_cpf"));

    // Without an order by clause the rows of this statement come in no guaranteed order, unlike
    // those of tbentidade and tbresponsavel.
    tbvisita.setSql(QStringLiteral("select '1' as marcar, \nvisita.*\nfrom visita\n"));
    tbvisita.addField(marcar());
    addVisitaFields(tbvisita, false);
    // Whether the visit has its signed sheet among its attachments ("SIM", "NÃO"): computed by
    // the list's statements, never stored.
    FieldDef sheet = labelled(text(QStringLiteral("folhaassinada"), 3), QStringLiteral("FOLHA"));
    sheet.stored = false;
    tbvisita.addField(sheet);
    // Shows a name for a number: the visit's enti_int_id is looked up among the enti_int_id values
    // of tbentidade, and enti_var_nomeentidade is the result. It is separate from
    // visi_var_nomeentidade, the name held in the visit's own row.
    tbvisita.addLookupField(QStringLiteral("lokup_entidade"), 200, QStringLiteral("enti_int_id"),
                            &tbentidade, QStringLiteral("enti_int_id"),
                            QStringLiteral("enti_var_nomeentidade"));
    // Works the same way through resp_int_id, which a visit may lack as the field is not required.
    tbvisita.addLookupField(QStringLiteral("lokup_responsavel"), 220, QStringLiteral("resp_int_id"),
                            &tbresponsavel, QStringLiteral("resp_int_id"),
                            QStringLiteral("resp_var_responsavel"));
    tbvisita.setUpdateTable(QStringLiteral("visita"), QStringLiteral("visi_int_id"));
    // A visit cancelled meanwhile takes no other change.
    tbvisita.setGuardFields({QStringLiteral("visi_var_status")});

    // The entities come in the order of their ids.
    tbentidade.setSql(QStringLiteral(
        "select '1' as marcar, \nentidade.*\nfrom entidade\norder by entidade.enti_int_id asc"));
    tbentidade.addField(marcar());
    tbentidade.addField(integer(QStringLiteral("enti_int_id"), true));
    tbentidade.addField(text(QStringLiteral("enti_var_numentidade"), 20));
    tbentidade.addField(text(QStringLiteral("enti_var_nomeentidade"), 120));
    tbentidade.addField(text(QStringLiteral("usua_var_cidadeentidade"), 120));
    tbentidade.addField(text(QStringLiteral("enti_var_local"), 80));
    tbentidade.addField(text(QStringLiteral("enti_var_status"), 20));
    tbentidade.addField(text(QStringLiteral("enti_var_analista"), 200));
    tbentidade.addField(text(QStringLiteral("enti_chr_cpfanalista"), 14));
    tbentidade.addField(labelled(memo(QStringLiteral("enti_txt_objetocontrato")),
                                 QStringLiteral("OBJETO CONTRATO")));
    tbentidade.setUpdateTable(QStringLiteral("entidade"), QStringLiteral("enti_int_id"));

    // Ordering by entity keeps the requesters of one entity next to each other.
    tbresponsavel.setSql(QStringLiteral("select '1' as marcar, \nresponsavel.*\nfrom "
                                        "responsavel\norder by responsavel.enti_int_id asc"));
    tbresponsavel.addField(marcar());
    tbresponsavel.addField(integer(QStringLiteral("resp_int_id"), true));
    // A requester must belong to an entity, so the reference is required.
    tbresponsavel.addField(
        labelled(integer(QStringLiteral("enti_int_id"), true, QStringLiteral("00000")),
                 QStringLiteral("ENTIDADE")));
    tbresponsavel.addField(labelled(text(QStringLiteral("resp_var_responsavel"), 200),
                                    QStringLiteral("NOME SOLICITANTE")));
    FieldDef cpf = labelled(text(QStringLiteral("resp_chr_cpf"), 14), QStringLiteral("CPF"));
    // The pattern 999.999.999-99 is 14 characters long, 11 digits and 3 separators, which is the
    // size declared for the column. The fixed CPFs in the user statements are punctuated the same
    // way.
    cpf.editMask = QStringLiteral("999.999.999-99;1;");
    tbresponsavel.addField(cpf);
    tbresponsavel.addField(
        labelled(text(QStringLiteral("resp_var_vinculo"), 80), QStringLiteral("VÍNCULO")));
    tbresponsavel.addField(text(QStringLiteral("resp_var_status"), 20));
    // The entity's name as the entity box shows it.
    tbresponsavel.addField(
        labelled(text(QStringLiteral("resp_var_nomeentidade"), 200), QStringLiteral("ENTIDADE")));
    tbresponsavel.addField(text(QStringLiteral("resp_var_numentidade"), 20));
    tbresponsavel.addField(dateTime(QStringLiteral("resp_dte_cadastradodia")));
    tbresponsavel.addField(dateTime(QStringLiteral("resp_dte_alteradodia")));
    tbresponsavel.addLookupField(
        QStringLiteral("lokup_entidade"), 200, QStringLiteral("enti_int_id"), &tbentidade,
        QStringLiteral("enti_int_id"), QStringLiteral("enti_var_nomeentidade"));
    tbresponsavel.setUpdateTable(QStringLiteral("responsavel"), QStringLiteral("resp_int_id"));

    // Picks up only the visits whose weekday is null, so a row drops out of the next opening once
    // its weekday has been written. An empty text is not null and would not be selected.
    tbdiasemana.setSql(
        QStringLiteral("select * from visita\nwhere visita.visi_var_diasemana is null"));
    // The backfill variant: wider texts, no display format on the id and no contract memo.
    addVisitaFields(tbdiasemana, true);
    tbdiasemana.setUpdateTable(QStringLiteral("visita"), QStringLiteral("visi_int_id"));

    tbversao.setSql(QStringLiteral("select versao.*\nfrom versao"));
    tbversao.addField(date(QStringLiteral("vers_dte_dataatualizacao")));
    tbversao.addField(text(QStringLiteral("vers_var_versao"), 40));

    // Names its columns one by one where the other lists select the whole table, which keeps the
    // password column out of the list of users.
    tbusuarios.setSql(QStringLiteral("select '1' as marcar, usua_chr_cpf, usua_var_nomeusuario, "
                                     "usua_var_tipoacesso, usua_var_situacao, "
                                     "usua_dte_ultimoacesso from usuario"));
    tbusuarios.addField(marcar());
    tbusuarios.addField(text(QStringLiteral("usua_chr_cpf"), 14));
    tbusuarios.addField(text(QStringLiteral("usua_var_nomeusuario"), 200));
    tbusuarios.addField(text(QStringLiteral("usua_var_tipoacesso"), 50));
    tbusuarios.addField(text(QStringLiteral("usua_var_situacao"), 20));
    tbusuarios.addField(dateTime(QStringLiteral("usua_dte_ultimoacesso")));
}
