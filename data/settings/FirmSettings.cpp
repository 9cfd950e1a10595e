#include "data/settings/FirmSettings.h"

#include "data/settings/Settings.h"

namespace {

const QString Section = QStringLiteral("Empresa");

struct Key {
    const char *name;
    QString FirmSettings::*member;
};

const Key Keys[] = {
    {"CNPJ", &FirmSettings::cnpj},       {"Endereco", &FirmSettings::address},
    {"Bairro", &FirmSettings::district}, {"Cidade", &FirmSettings::city},
    {"UF", &FirmSettings::state},        {"CEP", &FirmSettings::postalCode},
    {"Email", &FirmSettings::email},
};

} // namespace

FirmSettings FirmSettings::read(const SettingsFile &settings) {
    FirmSettings firm;
    for (const Key &key : Keys)
        firm.*key.member = settings.value(Section, QString::fromLatin1(key.name));
    return firm;
}

FirmSettings FirmSettings::read(const QString &path) {
    return read(SettingsFile(path));
}

void FirmSettings::write(SettingsFile &settings) const {
    settings.remove(Section);
    for (const Key &key : Keys)
        settings.setValue(Section, QString::fromLatin1(key.name), this->*key.member);
}

QString FirmSettings::identityLine() const {
    const QString separator = QStringLiteral("  |  ");
    return QStringLiteral("CNPJ: ") + cnpj + separator + address + separator + district +
           separator + city + QStringLiteral(" - ") + state;
}

QString FirmSettings::contactLine() const {
    return QStringLiteral("CEP: ") + postalCode + QStringLiteral("  |  E-MAIL: ") + email;
}
