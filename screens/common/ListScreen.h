#pragma once

#include "data/sql/Query.h"
#include "screens/common/Screen.h"

#include <QString>
#include <QVariantList>

class DataGrid;
class DataSource;
class Dataset;
class QCheckBox;
class QFrame;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QVBoxLayout;

// The frame shared by the record lists: the button bar, the search box, the pair of status
// boxes with their colour legend and one tab holding the grid of a shared dataset. A list
// screen adds its columns, its queries and its actions; the rules common to every list live
// here:
// - ticking a status box clears the other one and loads its list; clearing one loads nothing;
// - every change of the search text runs the search action;
// - a click on a title sorts the loaded rows by that column, in memory;
// - " Fechar  |  *" closes the screen, "-" minimises the application.
class ListScreen : public Screen {
    Q_OBJECT
public:
    // What a list screen tells the frame about itself.
    struct Frame {
        DataSource *source = nullptr;
        QString searchTitle;  // label above the search box
        QString firstBoxName; // the box of the first (green) list
        QString firstBoxCaption;
        QString secondBoxName; // the box of the second (red) list
        QString secondBoxCaption;
        QString tabCaption;
        QString gridName;
        QString statusField; // the marker cell's status column
        QString greenWord;
        QString redWord;
    };

    ListScreen(Tfdm &dm, QWidget *parent, const Frame &frame);

    // Button bar.
    QGroupBox *grupobotoes;
    QPushButton *BitBtn1;     // " Cadastrar  |  *"
    QPushButton *BitBtn2;     // " Alterar  |  *"
    QPushButton *BitBtn4;     // " Imprimir  |  *"
    QPushButton *btnexportar; // " Exportar  |  *": the rows on screen to a spreadsheet file
    QPushButton *BitBtn3;     // " Fechar  |  *"
    QPushButton *btnminimizar;
    // Search group.
    QGroupBox *grupolocalizar;
    QLabel *lblocalizar;
    QLineEdit *edlocalizar;
    // Status group: legend swatches, separators and the two boxes.
    QGroupBox *grupostatus;
    QFrame *corverde;
    QFrame *corvermelha;
    QCheckBox *firstBox;
    QCheckBox *secondBox;
    // The single tab and its grid.
    QTabWidget *pagelista;
    QWidget *tablista;
    DataGrid *grid;

    Dataset *dataset() const;

protected:
    // The list screen's own actions.
    virtual void firstListAction() = 0;
    virtual void secondListAction() = 0;
    virtual void searchAction() = 0; // at every change of the search text
    virtual void doubleClickAction() {}

    // Show time: the first list, then the focus in the search box.
    void FormShow() override;

    // For the load actions: closes the dataset, replaces its SQL text and opens it again.
    void loadList(const QString &sql, const QVariantList &params = {});
    void loadList(const Query &query) { loadList(query.sql, query.params); }
    // For the load actions: ticks their own box. The other box is cleared as by a click,
    // but the list just loaded is not loaded a second time.
    void tickBox(QCheckBox *box);
    // The "Ativar  |  Inativar " action: on the current record of `records`, whose status
    // column `statusField` holds `activeWord` or `inactiveWord`, asks "<noun>", the record's
    // `nameField`, "Deseja Inativar <noun> ?" (or "Ativar"), then writes the other word and
    // shows the first list again. A record of any other status, or no record, is left alone.
    void switchStatus(Dataset &records, const QString &statusField, const QString &activeWord,
                      const QString &inactiveWord, const QString &noun, const QString &nameField);
    // Adds a group of the screen's own under the search group.
    void addGroup(QWidget *group);
    // Adds a button of the screen's own to the button bar, before " Fechar  |  *".
    QPushButton *addBarButton(const QString &name, const QString &caption, int width);
    // The grid's popup menu, made by the frame and filled by the screen.
    QMenu *popupMenu() const { return m_popup; }

private:
    void boxToggled(QCheckBox *box, bool checked);
    void gridTitleClick(const QString &field);
    void exportList();

    QVBoxLayout *m_layout;
    QHBoxLayout *m_buttons;
    QMenu *m_popup;
    QString m_exportName; // the suggested file name of an export
    bool m_ticking = false;
};
