#pragma once

class Dataset;
class QString;
class QWidget;

// The two printed reports of the visits, each opened in a modal preview over parent. The
// dataset is only read: its current row, state and rows stay as they were. The firm's heading
// comes from the settings file at settingsPath (when empty, the first one found).
//
// The visit sheet of the current record of visits.
void previewVisitSheet(QWidget *parent, const Dataset &visits, const QString &settingsPath);
// The listing of every row of visits, in the dataset's order.
void previewVisitListing(QWidget *parent, const Dataset &visits, const QString &settingsPath);
