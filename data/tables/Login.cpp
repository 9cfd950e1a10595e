#include "data/tables/Login.h"

#include "data/settings/AccessSettings.h"
#include "data/settings/Passwords.h"
#include "data/sql/Errors.h"
#include "data/tables/CurrentUser.h"
#include "data/tables/Release.h"
#include "data/tables/Users.h"

Login::Login(const Data &data) : m_data(data), m_found(&data.conexao, QStringLiteral("qrgeral")) {}

void Login::checkVersion() {
    Release::load(m_data.tbversao);
    m_versionChecked = true;
    m_upToDate = Release::isThisClient(m_data.tbversao);
}

QString Login::readReleased() {
    Release::reopen(m_data.tbversao);
    return Release::released(m_data.tbversao);
}

QString Login::released() const {
    return Release::released(m_data.tbversao);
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

Login::Outcome Login::logIn(const QString &cpf, const QString &password) {
    if (m_data.conexao.params().auth == AuthMode::Accounts) return logInAccount(cpf, password);

    Dataset &found = m_found;
    Users::loadActive(found, cpf);
    const QString stored = Users::storedPassword(found);
    if (found.isEmpty() || !Passwords::verify(stored, password)) {
        found.close();
        return {};
    }

    // Every session from now on tells the server which user writes, for the history.
    ConnectionParams shared = m_data.conexao.params();
    shared.sessionUser = cpf;
    m_data.conexao.setParams(shared);
    m_data.conexao.disconnect();

    // The user's row is loaded and the access recorded first: when that fails (an account the
    // server does not let record it), the error stops the login and nothing else is written.
    Users::loadLoggedIn(m_data.tbuser, cpf);
    Users::recordAccess(m_data.tbuser, Release::clientVersion());
    CurrentUser &user = currentUser();
    Users::fill(user, m_data.tbuser);
    user.releasedVersion = Release::released(m_data.tbversao);
    user.versionInUse = Release::clientVersion();

    Outcome outcome{.loggedIn = true, .upgradeError = {}};
    if (!Passwords::isHash(stored)) {
        try {
            Users::replacePassword(m_data.conexao, cpf, password);
        } catch (const DbError &e) {
            outcome.upgradeError = e.message();
        }
    }
    return outcome;
}

Login::Outcome Login::logInAccount(const QString &cpf, const QString &password) {
    if (!m_publicParams) m_publicParams = m_data.conexao.params();
    const QString account = Users::accountName(cpf, m_publicParams->database);
    if (account.isEmpty()) return {};
    ConnectionParams own = *m_publicParams;
    own.user = account;
    own.password = Passwords::fold(password);
    m_data.conexao.disconnect();
    m_data.conexao.setParams(own);
    try {
        m_data.conexao.connect();
        Users::accessWordOfSession(m_data.conexao);
    } catch (const DbError &e) {
        if (e.code() == MustChangePassword) return {.loggedIn = false, .mustChangePassword = true};
        backToPublicAccount();
        if (e.code() == AccountBlocked) return {.loggedIn = false, .blocked = true};
        if (e.code() == AccessDenied || e.code() == AccountLocked) return {};
        throw;
    }
    return finishLogIn();
}

Login::Outcome Login::finishLogIn() {
    try {
        const QString accessWord = Users::accessWordOfSession(m_data.conexao);
        const QString cpf =
            Users::cpfOfAccount(m_data.conexao.params().user, m_data.conexao.params().database);
        Users::recordOwnAccess(m_data.conexao, Release::clientVersion());
        Users::loadLoggedIn(m_data.tbuser, cpf);
        if (m_data.tbuser.isEmpty())
            throw AppError(QStringLiteral("O usuário %1 não está cadastrado no sistema.").arg(cpf));
        CurrentUser &user = currentUser();
        Users::fill(user, m_data.tbuser);
        // The access type is what the server grants, whatever the row says.
        user.accessWord = accessWord;
        user.access = CurrentUser::accessFromWord(accessWord);
        user.releasedVersion = Release::released(m_data.tbversao);
        user.versionInUse = Release::clientVersion();
        // From now on a connection made again must still be this account with this role.
        ConnectionParams session = m_data.conexao.params();
        session.sessionRole = Users::roleOfSession(m_data.conexao);
        m_data.conexao.setParams(session);
    } catch (...) {
        backToPublicAccount();
        throw;
    }
    return {.loggedIn = true};
}

void Login::endSession() {
    if (m_data.conexao.params().auth != AuthMode::Accounts) return;
    backToPublicAccount();
    currentUser() = CurrentUser{};
}

void Login::abandonLogIn() {
    backToPublicAccount();
}

void Login::backToPublicAccount() {
    m_data.conexao.disconnect();
    if (m_publicParams) m_data.conexao.setParams(*m_publicParams);
}

void Login::resetPassword(const QString &cpf) {
    // In the accounts mode an administrator resets passwords (the users' screen).
    if (m_data.conexao.params().auth == AuthMode::Accounts) return;
    Dataset &user = m_data.tbusuario;
    Users::loadPassword(user, cpf);
    if (user.isEmpty()) return;
    AccessSettings settings;
    try {
        settings = AccessSettings::read(m_data.settingsPath);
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
