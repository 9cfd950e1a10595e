/*
 * Prints nothing itself: each function reads the firm's settings, fills a report from the dataset
 * with the current user's name and the present moment, and hands the finished definition to a
 * modal preview. Control returns to the caller once that preview is closed.
 */
#include "screens/reports/VisitReports.h"

#include "data/settings/FirmSettings.h"
#include "data/settings/Settings.h"
#include "data/tables/CurrentUser.h"
#include "reports/URelatorioVisita.h"
#include "reports/URelatorioVisita02.h"
#include "screens/reports/PreviewWindow.h"

#include <QDateTime>

namespace {

FirmSettings firm(const QString &settingsPath) {
    return FirmSettings::read(settingsPath.isEmpty() ? SettingsFile::find().path : settingsPath);
}

void preview(QWidget *parent, report::ReportDefinition definition) {
    PreviewWindow window(parent, std::move(definition));
    window.exec();
}

} // namespace

void previewVisitSheet(QWidget *parent, const Dataset &visits, const QString &settingsPath) {
    TFRel_Visita sheet(firm(settingsPath));
    sheet.fill(visits, currentUser().name, QDateTime::currentDateTime());
    // The report object is local and stays alive until the preview has closed.
    preview(parent, sheet.rlrelatorio());
}

void previewVisitListing(QWidget *parent, const Dataset &visits, const QString &settingsPath) {
    TFRel_Visitas listing(firm(settingsPath));
    listing.fill(&visits, currentUser().name, QDateTime::currentDateTime());
    preview(parent, listing.rlrelatorio());
}
