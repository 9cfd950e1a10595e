#pragma once

#include <QString>

// The two access types of a user.
enum class AccessType {
    Other, // a word the client does not know: none of the access-dependent queries run
    Administrador,
    Analista,
};

// The logged-in user, filled once at login from the user's row and the released version. The
// main window's status labels show it; every screen that needs the user reads it here.
struct CurrentUser {
    QString name;       // usua_var_nomeusuario
    QString cpf;        // usua_chr_cpf, "999.999.999-99"
    QString accessWord; // usua_var_tipoacesso as stored
    AccessType access = AccessType::Other;
    QString updateFlag;      // usua_var_atualizasistema ("SIM" / "NAO")
    QString releasedVersion; // the released version (vers_var_versao) at login
    QString versionInUse;    // this client's version, recorded as the one the user runs

    bool isAdministrator() const { return access == AccessType::Administrador; }
    bool isAnalyst() const { return access == AccessType::Analista; }
    // False for users whose update flag reads "NAO": the visit form hides its update box.
    bool updatesSystem() const { return updateFlag != QStringLiteral("NAO"); }

    static AccessType accessFromWord(const QString &word);
    // Fills the value from the words of the user's row.
    void assign(const QString &name, const QString &cpf, const QString &accessWord,
                const QString &updateFlag);
    void clear() { *this = CurrentUser{}; }
};

// The one logged-in user of the application (empty before a login).
CurrentUser &currentUser();
