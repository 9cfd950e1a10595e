#pragma once

#include "data/sql/Dataset.h"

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
