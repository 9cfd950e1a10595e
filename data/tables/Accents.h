#pragma once

#include <QString>

// Replaces the accented letters of the accent table by plain ones; same length as the input.
// Names, places and services are stored and searched in this form.
QString Retira_Acentos(const QString &text);
