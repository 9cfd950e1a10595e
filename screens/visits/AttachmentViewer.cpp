/*
 * Shows one attachment from bytes held in memory. The constructor chooses between two sets of
 * widgets by type: a PDF gets a document and a page view reading from a buffer over m_content, and
 * any other type is decoded once into m_picture and drawn by showPicture. The members of the set
 * not built stay null, and the later code tests them to know which kind it has. Content that
 * cannot be opened makes the constructor throw AppError, so the caller gets no viewer to run.
 */
#include "screens/visits/AttachmentViewer.h"

#include "data/sql/Errors.h"
#include "data/tables/Attachments.h"
#include "screens/common/Edits.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfView>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

AttachmentViewer::AttachmentViewer(QWidget *parent, const QString &name, const QString &type,
                                   const QByteArray &content)
    : Screen(nullptr, parent, {QSize(1008, 662), true, false}), m_content(content) {
    setObjectName(QStringLiteral("AttachmentViewer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    lbarquivo = namedLabel(
        this, QStringLiteral("lbarquivo"),
        QStringLiteral("%1   (%2, %3)")
            .arg(name, Attachments::typeCaption(type), Attachments::sizeText(content.size())),
        narrowFont(12, true));
    layout->addWidget(lbarquivo);

    auto *bar = new QHBoxLayout;
    if (type == Attachments::Pdf) {
        // The buffer does not copy the bytes, it points at m_content. That is why the content is a
        // member and not just the constructor's parameter: the document goes on reading from it
        // while pages are shown.
        m_buffer = new QBuffer(&m_content, this);
        m_buffer->open(QIODevice::ReadOnly);
        documento = new QPdfDocument(this);
        documento->setObjectName(QStringLiteral("documento"));
        documento->load(m_buffer);
        if (documento->status() != QPdfDocument::Status::Ready)
            throw AppError(
                QStringLiteral("O PDF %1 não pôde ser aberto: o arquivo está danificado.")
                    .arg(name));
        visualizadorpdf = new QPdfView(this);
        visualizadorpdf->setObjectName(QStringLiteral("visualizadorpdf"));
        visualizadorpdf->setAccessibleName(name);
        visualizadorpdf->setPageMode(QPdfView::PageMode::MultiPage);
        visualizadorpdf->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        visualizadorpdf->setDocument(documento);
        layout->addWidget(visualizadorpdf, 1);
    } else {
        // A local buffer is enough here, unlike for a PDF, because read() decodes the whole image
        // before the block ends.
        QBuffer source(&m_content);
        source.open(QIODevice::ReadOnly);
        QImageReader reader(&source);
        // A photograph of the sheet stands as the camera held it.
        reader.setAutoTransform(true);
        m_picture = reader.read();
        if (m_picture.isNull())
            throw AppError(
                QStringLiteral("A imagem %1 não pôde ser aberta: o arquivo está danificado.")
                    .arg(name));
        areaimagem = new QScrollArea(this);
        areaimagem->setObjectName(QStringLiteral("areaimagem"));
        areaimagem->setAlignment(Qt::AlignCenter);
        areaimagem->setBackgroundRole(QPalette::Dark);
        imagem = new QLabel(areaimagem);
        imagem->setObjectName(QStringLiteral("imagem"));
        imagem->setAccessibleName(name);
        imagem->setAlignment(Qt::AlignCenter);
        areaimagem->setWidget(imagem);
        layout->addWidget(areaimagem, 1);
        btntamanhoreal = new QPushButton(QStringLiteral(" Tamanho Real  |  * "), this);
        btntamanhoreal->setObjectName(QStringLiteral("btntamanhoreal"));
        btntamanhoreal->setFont(narrowFont(11, true));
        // Keeps Enter from pressing this button; btnfechar is the dialog's default.
        btntamanhoreal->setAutoDefault(false);
        connect(btntamanhoreal, &QPushButton::clicked, this, [this] {
            // The caption names what the next click will do, not the present state: while the
            // image is fitted it offers the real size.
            m_fitted = !m_fitted;
            btntamanhoreal->setText(m_fitted ? QStringLiteral(" Tamanho Real  |  * ")
                                             : QStringLiteral(" Ajustar à Janela  |  * "));
            showPicture();
        });
        bar->addWidget(btntamanhoreal);
    }
    btnfechar = new QPushButton(QStringLiteral(" Fechar  |  * "), this);
    btnfechar->setObjectName(QStringLiteral("btnfechar"));
    btnfechar->setFont(narrowFont(11, true));
    btnfechar->setDefault(true);
    connect(btnfechar, &QPushButton::clicked, this, &QDialog::accept);
    bar->addStretch(1);
    bar->addWidget(btnfechar);
    layout->addLayout(bar);
    if (imagem) showPicture();
}

// Closing has to happen in this body. Afterwards m_content is destroyed first, as a member, and
// the document and buffer only later, as children of the QObject base.
AttachmentViewer::~AttachmentViewer() {
    // The document reads from the buffer until it is closed.
    if (documento) documento->close();
}

void AttachmentViewer::resizeEvent(QResizeEvent *event) {
    Screen::resizeEvent(event);
    // imagem is null for a PDF and also before the constructor has built the label, so an early
    // resize does nothing. At real size the scroll bars adapt by themselves.
    if (imagem && m_fitted) showPicture();
}

// Both sizes are drawn from m_picture and not from the pixmap on screen, so repeated resizing does
// not lose detail.
void AttachmentViewer::showPicture() {
    // When resizable, the label fills the viewport and centres the picture. Otherwise it keeps its
    // own size, which adjustSize must set from the new pixmap for the scroll bars to be right.
    areaimagem->setWidgetResizable(m_fitted);
    if (!m_fitted) {
        imagem->setPixmap(QPixmap::fromImage(m_picture));
        imagem->adjustSize();
        return;
    }
    // Fitted: the whole image in the room the window gives it, never enlarged past its size.
    const QSize room = areaimagem->viewport()->size() - QSize(4, 4);
    // A 4000 x 3000 image in a 1000 x 600 viewport has room for 996 x 596 and becomes 794 x 596;
    // an 800 x 500 one keeps its size. The 1 x 1 minimum covers a window so small that the room is
    // zero or negative.
    QSize size = m_picture.size();
    if (size.width() > room.width() || size.height() > room.height())
        size.scale(room.expandedTo(QSize(1, 1)), Qt::KeepAspectRatio);
    imagem->setPixmap(
        QPixmap::fromImage(m_picture.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
