#include "screens/reports/VisitReports.h"

#include "data/CurrentUser.h"
#include "data/FirmSettings.h"
#include "data/Settings.h"
#include "data/Ufdm.h"
#include "reports/URelatorioVisita.h"
#include "reports/URelatorioVisita02.h"
#include "screens/reports/PreviewWindow.h"

#include <QDateTime>

namespace {

FirmSettings firm() {
    return FirmSettings::read(fdm ? fdm->settingsPath() : SettingsFile::find().path);
}

void preview(QWidget *parent, report::ReportDefinition definition) {
    PreviewWindow window(parent, std::move(definition));
    window.exec();
}

} // namespace

void previewVisitSheet(QWidget *parent, const Dataset &visits) {
    TFRel_Visita sheet(firm());
    sheet.fill(visits, currentUser().name, QDateTime::currentDateTime());
    preview(parent, sheet.rlrelatorio());
}

void previewVisitListing(QWidget *parent, const Dataset &visits) {
    TFRel_Visitas listing(firm());
    listing.fill(&visits, currentUser().name, QDateTime::currentDateTime());
    preview(parent, listing.rlrelatorio());
}
