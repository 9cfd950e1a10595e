/*
 * Compares the release built into the client with the `versao` row in the caller's dataset; load
 * comes before reopen, which supplies no statement of its own.
 */
#include "data/tables/Release.h"

#include "data/Version.h"
#include "data/sql/Dataset.h"

namespace Release {

namespace {

const QString DateColumn = QStringLiteral("vers_dte_dataatualizacao");
const QString VersionColumn = QStringLiteral("vers_var_versao");

} // namespace

QString clientDate() {
    return QStringLiteral(VISITAS_RELEASE_DATE);
}

QString clientVersion() {
    return QStringLiteral(VISITAS_VERSION);
}

void load(Dataset &tbversao) {
    tbversao.load(QStringLiteral(" select versao.* from versao"));
}

void reopen(Dataset &tbversao) {
    tbversao.open();
}

// Both columns are compared as exact text, so the same date written in another format does not
// match.
bool isThisClient(const Dataset &tbversao) {
    return clientDate() == tbversao.text(DateColumn) &&
           clientVersion() == tbversao.text(VersionColumn);
}

QString released(const Dataset &tbversao) {
    return tbversao.text(VersionColumn);
}

} // namespace Release
