#pragma once

#include "data/Connection.h"
#include "data/Dataset.h"

#include <QObject>

// A data source binds a dataset to the data-aware controls of a screen.
class DataSource : public QObject {
    Q_OBJECT
public:
    DataSource(Dataset *dataset, const QString &name, QObject *parent)
        : QObject(parent), m_dataset(dataset) {
        setObjectName(name);
    }
    Dataset *dataset() const { return m_dataset; }

private:
    Dataset *m_dataset;
};

// The shared data module: the one connection and the named datasets every screen uses.
class Tfdm : public QObject {
    Q_OBJECT
public:
    // Reads the connection settings from settingsPath, by default from the first Conexao.ini
    // found (SettingsFile::searchPaths). Creating it does not connect; settings that cannot
    // be used are reported by the first database action.
    explicit Tfdm(QObject *parent = nullptr, const QString &settingsPath = {});

    Connection conexao;

    Dataset qrgeral;
    Dataset qrgeral2;
    Dataset tbuser;
    Dataset tbusuario;
    Dataset tbvisita;
    Dataset tbentidade;
    Dataset tbresponsavel;
    Dataset tbdiasemana;
    Dataset tbversao;
    // The users' list of the administrators' screen; written only through the server's
    // procedures, never posted.
    Dataset tbusuarios;

    DataSource dsvisita;
    DataSource dsentidade;
    DataSource dsresponsavel;
    DataSource dsusuario;
    DataSource dsusuarios;

    QString settingsPath() const { return m_settingsPath; }

private:
    void declareFields();
    QString m_settingsPath;
};

// The application's data module, created at start-up before any screen.
extern Tfdm *fdm;
