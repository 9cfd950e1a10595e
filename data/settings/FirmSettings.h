#pragma once

#include <QString>

class SettingsFile;

// The firm's identity printed in the reports' headers, from Conexao.ini:
//
//   [Empresa]   CNPJ, Endereco (street and number), Bairro, Cidade, UF, CEP, Email
//
// A missing key reads as empty. An administrator writes the section with
// `visitas --write-firm-settings`.
struct FirmSettings {
    QString cnpj;
    QString address; // street and number
    QString district;
    QString city;
    QString state; // two-letter code
    QString postalCode;
    QString email;

    static FirmSettings read(const SettingsFile &settings);
    static FirmSettings read(const QString &path);
    // Replaces the section (not saved yet).
    void write(SettingsFile &settings) const;

    // "CNPJ: 00.000.000/0000-00  |  RUA X, 10  |  CENTRO  |  CIDADE - UF"
    QString identityLine() const;
    // "CEP: 00000-000  |  E-MAIL: x@y"
    QString contactLine() const;
};
