#pragma once

#include <QVariant>
#include <QWidget>

class Connection;
class QLabel;
class QTabWidget;
class QTableWidget;

// The "HISTÓRICO" page of the record forms: a read-only grid of the record's changes as the
// server recorded them (when, who, the field by its caption, before, after), newest first.
class HistoryPage : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPage(QWidget *parent);

    static const QString TabCaption; // "  HISTÓRICO     "

    QTableWidget *gridhistorico;
    QLabel *lbhistorico; // why there is nothing to show, when so

    // Reads the history of the record `key` of `table` over connection. A history that cannot
    // be read says so on the page and leaves the form working.
    void load(Connection &connection, const QString &table, const QVariant &key);
};

// A page control of its own holding only the history page, for the forms whose page controls
// are disabled when they only show a record (named "PageHistorico").
QTabWidget *historyPageControl(QWidget *parent, HistoryPage *&page);
