#pragma once

#include <QString>

class Dataset;

enum class FieldType { String, Int, Float, Date, DateTime, Time, Text };

// A field of a dataset, as the data module declares it (or as a result column brought it).
struct FieldDef {
    QString name;
    FieldType type = FieldType::String;
    int size = 0;          // characters, for texts
    int maxBytes = 0;      // bytes a long text (TEXT column) holds in the table; 0: no limit
    bool required = false; // a post fails while it has no value
    bool stored = true;    // false for constant columns such as the list marker
    QString displayFormat; // "00000": digits shown zero-padded
    QString editMask;      // input mask for the edits bound to it
    QString label;         // the caption the screens show for it: names it in messages

    // A lookup field: the value of resultField in the row of lookupDataset whose
    // matchField equals this row's keyField. Computed, never stored.
    bool isLookup = false;
    QString keyField;
    Dataset *lookupDataset = nullptr;
    QString matchField;
    QString resultField;

    // How messages name the field.
    QString caption() const { return label.isEmpty() ? name : label; }
    bool isText() const { return type == FieldType::String || type == FieldType::Text; }
};
