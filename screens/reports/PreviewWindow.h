#pragma once

#include "reports/Layout.h"
#include "reports/ReportPainter.h"
#include "screens/common/Screen.h"

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class QProgressDialog;
class QPushButton;
class QScrollArea;
class QTimer;

// The print preview of a report: shows its pages at a readable zoom, pages through them,
// zooms, prints with the standard print dialog and saves as "Documento PDF". Modal over the
// screen that opened it. Pages are laid out as they are shown; the rest of the report is laid
// out while the window waits for the user, so it opens at once however long the report is.
class PreviewWindow : public Screen {
    Q_OBJECT
public:
    PreviewWindow(QWidget *parent, report::ReportDefinition definition);
    ~PreviewWindow() override;

    static const QString PdfFilter; // "Documento PDF (*.pdf)"

    int currentPage() const { return m_current; } // from 0
    void showPage(int index);
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    report::Paginator &paginator() { return *m_paginator; }

    // The actions of the buttons, without their dialogs. Saving shows its progress with a
    // way to cancel; false when the user cancelled it (no file is then written).
    bool savePdf(const QString &path);
    // The progress window of a save or a print under way, else null.
    QProgressDialog *progressDialog() const { return m_progress; }
    // The file the save dialog offers: the report's name as a PDF file in the user's
    // documents folder, or in the home folder when there is no documents folder.
    static QString suggestedPdfPath(const QString &reportName);
    // Called when a page has been painted: the first one starts the layout of the rest.
    void pagePainted();

    QPushButton *btnprimeira;
    QPushButton *btnanterior;
    QPushButton *btnproxima;
    QPushButton *btnultima;
    QLabel *lbpagina;
    QComboBox *cbzoom;
    QPushButton *btnimprimir;
    QPushButton *btnsalvar;
    QPushButton *btnfechar;
    QWidget *pagina; // the page shown

private:
    void btnimprimirClick();
    void btnsalvarClick();
    void layoutMore();
    // Runs a save or a print page by page under a progress window with "Cancelar"; the
    // windows keep painting meanwhile. False when the user stopped it.
    bool withProgress(const QString &what,
                      const std::function<bool(const report::Progress &)> &job);
    void updatePageControls();

    std::unique_ptr<report::Paginator> m_paginator;
    QScrollArea *m_scroll;
    QTimer *m_background;
    bool m_backgroundStarted = false;
    QProgressDialog *m_progress = nullptr;
    int m_current = 0;
    double m_zoom = 1.0;
};
