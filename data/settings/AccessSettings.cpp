#include "data/settings/AccessSettings.h"

#include "data/settings/Settings.h"

namespace {
const QString ResetSection = QStringLiteral("Reset");
const QString TableSection = QStringLiteral("ResetTable");
const QString DownloadSection = QStringLiteral("Download");
} // namespace

AccessSettings AccessSettings::read(const QString &path) {
    const SettingsFile settings(path);
    AccessSettings s;
    s.resetMarker = settings.sealedValue(ResetSection, QStringLiteral("Marker"));
    for (int i = 1;; ++i) {
        const QString cpf = settings.value(TableSection, QStringLiteral("Cpf%1").arg(i));
        if (cpf.isEmpty()) break;
        s.resetTable.append(
            {cpf, settings.sealedValue(TableSection, QStringLiteral("Password%1").arg(i))});
    }
    s.downloadHost = settings.value(DownloadSection, QStringLiteral("Host")).trimmed();
    return s;
}

QString AccessSettings::readDownloadHost(const QString &path) {
    return SettingsFile(path).value(DownloadSection, QStringLiteral("Host")).trimmed();
}

void AccessSettings::writeReset(SettingsFile &settings, const QString &marker,
                                const QList<ResetEntry> &table) {
    settings.remove(ResetSection);
    settings.remove(TableSection);
    if (!marker.isEmpty()) settings.setSealedValue(ResetSection, QStringLiteral("Marker"), marker);
    for (qsizetype i = 0; i < table.size(); ++i) {
        settings.setValue(TableSection, QStringLiteral("Cpf%1").arg(i + 1), table[i].cpf);
        settings.setSealedValue(TableSection, QStringLiteral("Password%1").arg(i + 1),
                                table[i].password);
    }
}

void AccessSettings::writeDownloadHost(SettingsFile &settings, const QString &host) {
    settings.remove(DownloadSection);
    if (!host.trimmed().isEmpty())
        settings.setValue(DownloadSection, QStringLiteral("Host"), host.trimmed());
}

QString AccessSettings::installerUrl(const QString &host) {
    return QStringLiteral("http://") + host + QStringLiteral("/sistema/Instalador.exe");
}
