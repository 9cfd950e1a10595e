#pragma once

#include "data/sql/Connection.h"
#include "data/sql/Dataset.h"
#include "data/tables/Login.h"
#include "screens/common/DataSource.h"

#include <QObject>

// The screens' data module: the one connection and the named datasets the screens share, so
// that what one screen leaves in a dataset is what the next one sees. It is created once at
// start-up and handed to the login screen, which hands it to every screen it opens (each
// screen's `fdm`); nothing reaches it through a global. A screen that needs a one-off query
// owns its own dataset over `conexao`.
class Tfdm : public QObject {
    Q_OBJECT
public:
    // Reads the connection settings from settingsPath, by default from the first Conexao.ini
    // found (SettingsFile::searchPaths). Creating it does not connect; settings that cannot
    // be used are reported by the first database action.
    explicit Tfdm(QObject *parent = nullptr, const QString &settingsPath = {});

    Connection conexao;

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
    // What the login works on, out of this module.
    Login::Data loginData() { return {conexao, tbuser, tbusuario, tbversao, m_settingsPath}; }

private:
    void declareFields();
    QString m_settingsPath;
};
