/*
 * Keeps the logged-in user in one function-local static, which every caller changes by reference;
 * an access word gives a type only when it matches exactly, so lower case ends as Other.
 */
#include "data/tables/CurrentUser.h"

AccessType CurrentUser::accessFromWord(const QString &word) {
    if (word == QStringLiteral("ADMINISTRADOR")) return AccessType::Administrador;
    if (word == QStringLiteral("ANALISTA")) return AccessType::Analista;
    return AccessType::Other;
}

void CurrentUser::assign(const QString &userName, const QString &userCpf,
                         const QString &userAccessWord, const QString &userUpdateFlag) {
    name = userName;
    cpf = userCpf;
    accessWord = userAccessWord;
    access = accessFromWord(userAccessWord);
    updateFlag = userUpdateFlag;
}

CurrentUser &currentUser() {
    static CurrentUser user;
    return user;
}
