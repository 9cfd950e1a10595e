#pragma once

#include "data/settings/FirmSettings.h"

// The firm of the reports' and the panel's tests and benchmarks: every key of the firm's
// settings filled, accents included.
inline FirmSettings demoFirm() {
    FirmSettings firm;
    firm.cnpj = QStringLiteral("12.345.678/0001-90");
    firm.address = QStringLiteral("RUA DAS ACÁCIAS, 150");
    firm.district = QStringLiteral("CENTRO");
    firm.city = QStringLiteral("FLORIANÓPOLIS");
    firm.state = QStringLiteral("SC");
    firm.postalCode = QStringLiteral("88010-000");
    firm.email = QStringLiteral("contato@zentaro.com.br");
    return firm;
}
