#include "data/Release.h"

#include "data/Ufdm.h"
#include "data/Version.h"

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

void load(Tfdm &dm) {
    dm.tbversao.load(QStringLiteral(" select versao.* from versao"));
}

void reopen(Tfdm &dm) {
    dm.tbversao.open();
}

bool isThisClient(const Tfdm &dm) {
    return clientDate() == dm.tbversao.text(DateColumn) &&
           clientVersion() == dm.tbversao.text(VersionColumn);
}

QString released(const Tfdm &dm) {
    return dm.tbversao.text(VersionColumn);
}

} // namespace Release
