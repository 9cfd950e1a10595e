#pragma once

#include "screens/common/Screen.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QBuffer;
class QLabel;
class QPdfDocument;
class QPdfView;
class QPushButton;
class QScrollArea;

// Shows an attachment of a visit inside the client: a PDF through Qt PDF, page under page,
// fitted to the window's width; a JPEG or PNG fitted to the window, or at its real size. It
// is handed the file's bytes and type, and reads nothing from the database.
class AttachmentViewer : public Screen {
    Q_OBJECT
public:
    AttachmentViewer(QWidget *parent, const QString &name, const QString &type,
                     const QByteArray &content);
    ~AttachmentViewer() override;

    QLabel *lbarquivo; // the file's name and what it is
    // A PDF's pages.
    QPdfDocument *documento = nullptr;
    QPdfView *visualizadorpdf = nullptr;
    // An image.
    QScrollArea *areaimagem = nullptr;
    QLabel *imagem = nullptr;
    QPushButton *btntamanhoreal = nullptr; // the image at its real size, or fitted again
    QPushButton *btnfechar;

    // The image as read from the file (null for a PDF).
    const QImage &picture() const { return m_picture; }
    bool fitted() const { return m_fitted; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void showPicture();

    QByteArray m_content;
    QBuffer *m_buffer = nullptr;
    QImage m_picture;
    bool m_fitted = true;
};
