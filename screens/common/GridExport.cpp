#include "screens/common/GridExport.h"

#include "data/settings/Settings.h"
#include "data/sql/Dataset.h"
#include "screens/common/DataGrid.h"
#include "screens/common/DatasetModel.h"
#include "screens/common/Messages.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QProgressDialog>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>

namespace {

TableExport::ColumnKind kindOf(const FieldDef &def) {
    switch (def.type) {
    case FieldType::Int:
    case FieldType::Float:
        return def.displayFormat.isEmpty() ? TableExport::ColumnKind::Number
                                           : TableExport::ColumnKind::Identifier;
    case FieldType::Date:
        return TableExport::ColumnKind::Date;
    case FieldType::DateTime:
        return TableExport::ColumnKind::DateTime;
    case FieldType::Time:
    case FieldType::String:
    case FieldType::Text:
        break;
    }
    return TableExport::ColumnKind::Text;
}

// Where the user last saved an export, kept beside his settings (estado.ini) from one run of
// the client to the next.
QSettings lastPlace() {
    return QSettings(
        QFileInfo(SettingsFile::userPath()).dir().filePath(QStringLiteral("estado.ini")),
        QSettings::IniFormat);
}

QString suggestedPath(const QString &baseName) {
    QString folder = lastPlace().value(QStringLiteral("Exportacao/Pasta")).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        folder =
            !documents.isEmpty() && QFileInfo(documents).isDir() ? documents : QDir::homePath();
    }
    return QDir(folder).filePath(baseName + QStringLiteral(".xlsx"));
}

} // namespace

GridRows::GridRows(const DataGrid &grid) : m_dataset(grid.dataset()) {
    const DatasetModel *model = grid.datasetModel();
    const QHeaderView *header = grid.horizontalHeader();
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (header->isSectionHidden(logical) || model->isCheckBoxColumn(logical)) continue;
        const DatasetModel::Column &column = model->column(logical);
        const int field = m_dataset ? m_dataset->fieldIndex(column.field) : -1;
        if (field < 0) continue;
        const FieldDef &def = m_dataset->fields().at(field);
        TableExport::Column out{column.title, kindOf(def), 0};
        if (out.kind == TableExport::ColumnKind::Identifier)
            out.digits = int(def.displayFormat.count(u'0'));
        if (def.isLookup) out.kind = TableExport::ColumnKind::Text;
        m_columns.push_back(out);
        m_fields.push_back(field);
    }
}

int GridRows::rowCount() const {
    return m_dataset && m_dataset->isOpen() ? m_dataset->recordCount() : 0;
}

TableExport::Cell GridRows::cell(int row, int column) const {
    using Kind = TableExport::Cell::Kind;
    const int field = m_fields[size_t(column)];
    const Dataset::Plain plain = m_dataset->plainAt(row, field);
    TableExport::Cell cell;
    switch (plain.kind) {
    case Dataset::Plain::Kind::Null:
        break;
    case Dataset::Plain::Kind::Number:
        cell.kind = Kind::Number;
        cell.number = plain.number;
        break;
    case Dataset::Plain::Kind::Real:
        cell.kind = Kind::Real;
        cell.real = plain.real;
        break;
    case Dataset::Plain::Kind::Date:
        cell.kind = Kind::Date;
        cell.number = plain.number;
        break;
    case Dataset::Plain::Kind::DateTime:
        cell.kind = Kind::DateTime;
        cell.number = plain.number;
        break;
    case Dataset::Plain::Kind::Text:
        cell.kind = Kind::Text;
        cell.text = plain.text;
        break;
    case Dataset::Plain::Kind::Time:
    case Dataset::Plain::Kind::Computed:
        m_computed = m_dataset->displayTextAt(row, field).toUtf8();
        cell.kind = Kind::Text;
        cell.text = std::string_view(m_computed.constData(), size_t(m_computed.size()));
        break;
    }
    return cell;
}

namespace GridExport {

const QString XlsxFilter = QStringLiteral("Pasta de trabalho do Excel (*.xlsx)");
const QString CsvFilter = QStringLiteral("CSV separado por ponto e vírgula (*.csv)");

std::function<void(const QUrl &)> folderOpener = [](const QUrl &folder) {
    QDesktopServices::openUrl(folder);
};

bool writeWithProgress(QWidget *parent, DataGrid &grid, const QString &path,
                       const QString &sheetName) {
    const GridRows rows(grid);
    QProgressDialog progress(QStringLiteral("Exportando %1 registro(s)...").arg(rows.rowCount()),
                             QStringLiteral("Cancelar"), 0, std::max(rows.rowCount(), 1), parent);
    progress.setObjectName(QStringLiteral("ProgressoExportacao"));
    progress.setWindowTitle(QStringLiteral(".:: SISTEMA ::. "));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(400);
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    return TableExport::write(
        path, rows,
        [&](int written, int) {
            progress.setValue(written); // a window-modal progress lets its Cancelar be clicked
            QApplication::processEvents();
            return !progress.wasCanceled();
        },
        sheetName);
}

void exportGrid(QWidget *parent, DataGrid &grid, const QString &baseName) {
    const QFileInfo suggested(suggestedPath(baseName));
    QFileDialog dialog(parent, QStringLiteral("Exportar"), suggested.absolutePath());
    dialog.setObjectName(QStringLiteral("Exportar"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilters({XlsxFilter, CsvFilter});
    dialog.setDefaultSuffix(QStringLiteral("xlsx"));
    dialog.selectFile(suggested.fileName());
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString &filter) {
        dialog.setDefaultSuffix(filter == CsvFilter ? QStringLiteral("csv")
                                                    : QStringLiteral("xlsx"));
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
    QString path = dialog.selectedFiles().first();
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix != QLatin1String("xlsx") && suffix != QLatin1String("csv"))
        path += dialog.selectedNameFilter() == CsvFilter ? QStringLiteral(".csv")
                                                         : QStringLiteral(".xlsx");
    if (!writeWithProgress(parent, grid, path, baseName)) return;
    const QString folder = QFileInfo(path).absolutePath();
    lastPlace().setValue(QStringLiteral("Exportacao/Pasta"), folder);
    if (Messages::question(QStringLiteral("AVISO"),
                           QStringLiteral("Exportação concluída.\r\rArquivo gravado em:\r%1\r\r"
                                          "Abrir a pasta do arquivo ?")
                               .arg(QDir::toNativeSeparators(path))))
        folderOpener(QUrl::fromLocalFile(folder));
}

void copySelection(DataGrid &grid) {
    std::vector<int> chosen;
    for (const QModelIndex &index : grid.selectionModel()->selectedRows())
        chosen.push_back(index.row());
    if (chosen.empty() && grid.currentIndex().isValid())
        chosen.push_back(grid.currentIndex().row());
    std::sort(chosen.begin(), chosen.end());
    if (chosen.empty()) return;
    QApplication::clipboard()->setText(TableExport::tabSeparated(GridRows(grid), chosen));
}

} // namespace GridExport
