#pragma once

#include <QString>

class Dataset;

// The released version: the one row of `versao`, kept up to date outside the client, and this
// client's own release, built in. A client that is not the released one may not log in.
namespace Release {

// This client's release date (day/month/year) and version.
QString clientDate();
QString clientVersion();

// Loads the row of `versao` into tbversao.
void load(Dataset &tbversao);
// Opens tbversao again with the text it holds.
void reopen(Dataset &tbversao);

// Whether the loaded row names this client's release date and version.
bool isThisClient(const Dataset &tbversao);
// The released version of the loaded row (empty when none is loaded).
QString released(const Dataset &tbversao);

} // namespace Release
