#pragma once

#include "data/sql/Dataset.h"

#include <QObject>

// Counts the loads of a dataset: each one closes it and opens it again.
struct LoadCounter {
    explicit LoadCounter(Dataset &ds) : wasOpen(ds.isOpen()) {
        QObject::connect(&ds, &Dataset::stateChanged, &guard, [&ds, this] {
            if (ds.isOpen() && !wasOpen) ++loads;
            wasOpen = ds.isOpen();
        });
    }
    int loads = 0;
    bool wasOpen;
    QObject guard;
};
