#pragma once

#include <QDate>
#include <QDialog>
#include <QString>
#include <QStringList>

class QComboBox;
class QLineEdit;
class QPushButton;
class Tfdm;

// "EXTRATO MENSAL": the entity and the month (MM/AAAA) of a monthly statement, chosen among
// the entities of the visit list's drop-down (an analyst: his own).
class TFExtratoMensal : public QDialog {
    Q_OBJECT
public:
    TFExtratoMensal(QWidget *parent, const QStringList &entities, const QString &entity,
                    const QDate &month);

    QString entity() const;
    // The first day of the month typed; invalid while it is not a whole month.
    QDate month() const;

    QComboBox *cbentidade;
    QLineEdit *edmes;
    QPushButton *btngerar;
    QPushButton *btnfechar;

private:
    void btngerarClick();
};

// Asks for the entity and the month, then for the file (Qt's own save dialog), and writes the
// entity's statement of that month with its signed sheets, under a progress window that can
// cancel it. Returns the file written, or an empty text when the user gave up or cancelled.
QString saveMonthlyStatement(QWidget *parent, Tfdm &dm, const QStringList &entities,
                             const QString &entity, const QDate &month);
// The same once the entity, month and file are known: the progress window and the writing.
bool writeMonthlyStatement(QWidget *parent, Tfdm &dm, const QString &entity, const QDate &month,
                           const QString &path);
