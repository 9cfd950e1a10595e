#pragma once

#include "data/sql/Dataset.h"
#include "data/tables/Numbering.h"
#include "screens/Screens.h"
#include "screens/common/Screen.h"

#include <QString>
#include <functional>
#include <optional>

class Dataset;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

// What an edit form is for, as its opener wrote it into the hidden label lbsituacao.
enum class FormMode {
    Other, // any other word ("SITUACAO" before the opener wrote one): saving does nothing
    Cadastro,
    Alteracao,
};

// The frame shared by the record forms: a white title area with the title and the hidden mode
// label, the form's own areas in the middle, a white button bar at the bottom, and the one
// save road every form follows (check, confirm, number, fill, post, close).
class RecordForm : public Screen {
    Q_OBJECT
public:
    struct Frame {
        QSize clientSize;
        bool fillsWorkArea = false;
        QString title;
        int titleHeight = 67;
        bool modeLabel = true; // false: a form without lbsituacao (the cancellation)
    };

    RecordForm(Tfdm &dm, QWidget *parent, const Frame &frame);

    static const QString ModeWordCadastro;  // "CADASTRO"
    static const QString ModeWordAlteracao; // "ALTERACAO"

    QGroupBox *grupocabecalho;
    QLabel *lbtitulo;
    QLabel *lbsituacao = nullptr; // hidden; "SITUACAO" until the opener writes the mode
    QGroupBox *grupobotoes;

    struct Save {
        Dataset *dataset = nullptr;
        // The field checks: each failure warns and throws Abort.
        std::function<void()> check;
        // The whole text of the Yes/No question (caption "AVISO"); empty asks nothing.
        QString confirmation;
        // For a new record: the next number is written before the fill, and the post takes
        // the following number when another client took this one meanwhile.
        std::optional<TabelaCodigo> numbering;
        // The derived columns, written after the number and before the post.
        std::function<void()> fill;
        // Runs when the server refused a change because the record changed meanwhile: may
        // throw a message that says what happened to it.
        std::function<void()> explainChange;
        // Runs once the record is saved (the offer to print, for instance).
        std::function<void()> afterPost;
        bool closeAfter = true;
    };
    // The mode read from lbsituacao, by exact text.
    FormMode mode() const;
    // What the opener does before showing the form.
    void setMode(FormMode mode);

protected:
    // The form's areas, between the title and the button bar, top to bottom.
    QVBoxLayout *body() const { return m_body; }
    // A button of the bar, left to right, in the forms' bold face.
    QPushButton *addButton(const QString &name, const QString &caption, int width);

    // What " Cancelar  |  *" does: the pending record is dropped and the form closes.
    void cancelAndClose(Dataset &dataset);

    // Runs the save road. A No to the question stops with the record pending and the form
    // open; so does an error while posting (the handler wrapper shows it).
    void saveRecord(const Save &save);

private:
    QVBoxLayout *m_body;
    QHBoxLayout *m_buttons;
};

// A white group box of fixed height, as the forms' title, data and button areas are.
QGroupBox *whiteGroup(QWidget *parent, const QString &name, int height);

// Opens a record form the way the lists do: a new record appended to the dataset (CADASTRO) or
// its current record put into edit (ALTERACAO; on an empty list the edit stops the action
// before the form is shown), the mode written, then the form shown; `prepare` runs last.
template <class T>
void openRecordForm(QPointer<T> &reference, Screen *opener, Dataset &dataset, FormMode mode,
                    const std::function<void(T *)> &prepare = {}) {
    openScreen(reference, opener, [&](T *form) {
        if (mode == FormMode::Cadastro)
            dataset.append();
        else
            dataset.edit();
        form->setMode(mode);
        if (prepare) prepare(form);
    });
}
