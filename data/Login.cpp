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

namespace {

// The statement the server answers with when the account's password has expired.
constexpr unsigned MustChangePassword = 1820;
// Refused logins: a wrong account or password, a locked (deactivated) account.
constexpr unsigned AccessDenied = 1045;
constexpr unsigned AccountLocked = 4151;
// Too many wrong passwords in a row: the server refuses the account until an administrator
// sets a new password.
constexpr unsigned AccountBlocked = 4150;

} // namespace

Login::Outcome Login::logIn(Tfdm &dm, const QString &cpf, const QString &password) {
    if (dm.conexao.params().auth == AuthMode::Accounts) return logInAccount(dm, cpf, password);

    Dataset &found = dm.qrgeral;
    Users::loadActive(found, cpf);
    const QString stored = Users::storedPassword(found);
    if (found.isEmpty() || !Passwords::verify(stored, password)) {
        found.close();
        return {};
    }

    // Every session from now on tells the server which user writes, for the history.
    ConnectionParams shared = dm.conexao.params();
    shared.sessionUser = cpf;
    dm.conexao.setParams(shared);
    dm.conexao.disconnect();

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

Login::Outcome Login::logInAccount(Tfdm &dm, const QString &cpf, const QString &password) {
    if (!m_publicParams) m_publicParams = dm.conexao.params();
    const QString account = Users::accountName(cpf, m_publicParams->database);
    if (account.isEmpty()) return {};
    ConnectionParams own = *m_publicParams;
    own.user = account;
    own.password = Passwords::fold(password);
    dm.conexao.disconnect();
    dm.conexao.setParams(own);
    try {
        dm.conexao.connect();
        Users::accessWordOfSession(dm.conexao);
    } catch (const DbError &e) {
        if (e.code() == MustChangePassword) return {.loggedIn = false, .mustChangePassword = true};
        backToPublicAccount(dm);
        if (e.code() == AccountBlocked) return {.loggedIn = false, .blocked = true};
        if (e.code() == AccessDenied || e.code() == AccountLocked) return {};
        throw;
    }
    return finishLogIn(dm);
}

Login::Outcome Login::finishLogIn(Tfdm &dm) {
    try {
        const QString accessWord = Users::accessWordOfSession(dm.conexao);
        const QString cpf =
            Users::cpfOfAccount(dm.conexao.params().user, dm.conexao.params().database);
        Users::recordOwnAccess(dm.conexao, Release::clientVersion());
        Users::loadLoggedIn(dm.tbuser, cpf);
        if (dm.tbuser.isEmpty())
            throw AppError(QStringLiteral("O usuário %1 não está cadastrado no sistema.").arg(cpf));
        CurrentUser &user = currentUser();
        Users::fill(user, dm.tbuser);
        // The access type is what the server grants, whatever the row says.
        user.accessWord = accessWord;
        user.access = CurrentUser::accessFromWord(accessWord);
        user.releasedVersion = Release::released(dm);
        user.versionInUse = Release::clientVersion();
        // From now on a connection made again must still be this account with this role.
        ConnectionParams session = dm.conexao.params();
        session.sessionRole = Users::roleOfSession(dm.conexao);
        dm.conexao.setParams(session);
    } catch (...) {
        backToPublicAccount(dm);
        throw;
    }
    return {.loggedIn = true};
}

void Login::endSession(Tfdm &dm) {
    if (dm.conexao.params().auth != AuthMode::Accounts) return;
    backToPublicAccount(dm);
    currentUser() = CurrentUser{};
}

void Login::abandonLogIn(Tfdm &dm) {
    backToPublicAccount(dm);
}

void Login::backToPublicAccount(Tfdm &dm) {
    dm.conexao.disconnect();
    if (m_publicParams) dm.conexao.setParams(*m_publicParams);
}

void Login::resetPassword(Tfdm &dm, const QString &cpf) {
    // In the accounts mode an administrator resets passwords (the users' screen).
    if (dm.conexao.params().auth == AuthMode::Accounts) return;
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
