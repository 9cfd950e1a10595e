#pragma once

#include <QList>
#include <QString>

class SettingsFile;

// The login screen's own settings in Conexao.ini, beside the connection:
//
//   [Reset]        Marker = the reset marker (sealed)
//   [ResetTable]   Cpf1 = 999.999.999-99, Password1 = its initial password (sealed),
//                  Cpf2, Password2, ... in the table's order, numbered from 1 without gaps
//   [Download]     Host = the host that serves /sistema/Instalador.exe
//
// Everything is empty when absent; with an empty marker or an empty table no password is reset.
struct ResetEntry {
    QString cpf;      // formatted, "999.999.999-99"
    QString password; // the initial password
};

struct AccessSettings {
    QString resetMarker;
    QList<ResetEntry> resetTable;
    QString downloadHost;

    // Throws AppError when a sealed value cannot be opened.
    static AccessSettings read(const QString &path);

    // Replace the reset sections, or the download host, of a settings file (not saved yet).
    static void writeReset(SettingsFile &settings, const QString &marker,
                           const QList<ResetEntry> &table);
    static void writeDownloadHost(SettingsFile &settings, const QString &host);

    // The download host alone; never fails (reads no sealed value).
    static QString readDownloadHost(const QString &path);

    // The installer's address: "http://" + host + "/sistema/Instalador.exe".
    QString installerUrl() const { return installerUrl(downloadHost); }
    static QString installerUrl(const QString &host);
};
