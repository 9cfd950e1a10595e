#pragma once

#include "data/tables/Attachments.h"

#include <QVariant>
#include <QWidget>
#include <functional>
#include <vector>

class Connection;
class QLabel;
class QPushButton;
class QTableWidget;

// The "ANEXOS" page of the visit form: the visit's attached files (the signed sheet scanned or
// photographed, other documents) with their name, type, size, who attached them and when, and
// which one is the signed sheet. Files are attached through the file window or dropped on the
// page, each stored at once (a file is refused, with the reason, before anything is sent);
// one is viewed inside the client, saved as a copy, marked as the signed sheet, or, by an
// administrator, removed. The server decides who may do each (db/accounts.sql).
class AttachmentsPage : public QWidget {
    Q_OBJECT
public:
    explicit AttachmentsPage(QWidget *parent);

    static const QString TabCaption; // "  ANEXOS     "

    QTableWidget *gridanexos;
    QLabel *lbanexos; // why the list is empty or cannot be read
    QPushButton *btnanexar;
    QPushButton *btnvisualizar;
    QPushButton *btnsalvarcopia;
    QPushButton *btnfolhaassinada;
    QPushButton *btnexcluir; // shown to administrators only

    // Reads the visit's attachments over `connection`. A page that does not `accept` changes
    // (the form only shows the visit) views and saves copies only.
    void load(Connection &connection, const QVariant &visit, bool acceptChanges);
    const std::vector<Attachments::Attachment> &attachments() const { return m_attachments; }
    // The attachment of the grid's current row, when there is one.
    const Attachments::Attachment *current() const;
    bool hasSignedSheet() const;

    // The page's actions, as its buttons and a drop run them.
    void attachFiles(const QStringList &paths);
    void Anexar();
    void Visualizar();
    void SalvarCopia();
    void FolhaAssinada();
    void Excluir();

signals:
    // The visit's attachments changed (attached, marked, removed): its history and its mark
    // in the visit list follow.
    void changed();

protected:
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void reload();
    void showRows();
    void updateButtons();

    Connection *m_connection = nullptr;
    QVariant m_visit;
    bool m_acceptChanges = false;
    std::vector<Attachments::Attachment> m_attachments;
};
