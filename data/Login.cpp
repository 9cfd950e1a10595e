#include "data/Login.h"

#include "data/AccessSettings.h"
#include "data/CurrentUser.h"
#include "data/Errors.h"
#include "data/Passwords.h"
#include "data/Release.h"
#include "data/Ufdm.h"
#include "data/Users.h"

void Login::checkVersion(Tfdm &dm) {
    Release::load(dm);
    m_versionChecked = true;
    m_upToDate = Release::isThisClient(dm);
}

QString Login::readReleased(Tfdm &dm) {
    Release::reopen(dm);
    return Release::released(dm);
}

QString Login::released(const Tfdm &dm) const {
    return Release::released(dm);
}

Login::Outcome Login::logIn(Tfdm &dm, const QString &cpf, const QString &password) {
    Dataset &found = dm.qrgeral;
    Users::loadActive(found, cpf);
    const QString stored = Users::storedPassword(found);
    if (found.isEmpty() || !Passwords::verify(stored, password)) {
        found.close();
        return {};
    }

    // The user's row is loaded and the access recorded first: when that fails (an account the
    // server does not let record it), the error stops the login and nothing else is written.
    Users::loadLoggedIn(dm.tbuser, cpf);
    Users::recordAccess(dm.tbuser, Release::clientVersion());
    CurrentUser &user = currentUser();
    Users::fill(user, dm.tbuser);
    user.releasedVersion = Release::released(dm);
    user.versionInUse = Release::clientVersion();

    Outcome outcome{.loggedIn = true, .upgradeError = {}};
    if (!Passwords::isHash(stored)) {
        try {
            Users::replacePassword(dm.conexao, cpf, password);
        } catch (const DbError &e) {
            outcome.upgradeError = e.message();
        }
    }
    return outcome;
}

void Login::resetPassword(Tfdm &dm, const QString &cpf) {
    Dataset &user = dm.tbusuario;
    Users::loadPassword(user, cpf);
    if (user.isEmpty()) return;
    AccessSettings settings;
    try {
        settings = AccessSettings::read(dm.settingsPath());
    } catch (const AppError &) {
        return;
    }
    // An empty marker switches the reset off, like an empty table.
    if (settings.resetMarker.isEmpty()) return;
    for (const ResetEntry &entry : settings.resetTable) {
        if (user.text(QStringLiteral("usua_chr_cpf")) == entry.cpf &&
            Users::storedPassword(user) == settings.resetMarker)
            Users::setPassword(user, entry.password);
    }
}
