#pragma once

#include <QString>

class Tfdm;

// The released version: the one row of `versao`, kept up to date outside the client, and this
// client's own release, built in. A client that is not the released one may not log in.
namespace Release {

// This client's release date (day/month/year) and version.
QString clientDate();
QString clientVersion();

// Loads the row of `versao` into the data module's tbversao.
void load(Tfdm &dm);
// Opens tbversao again with the text it holds.
void reopen(Tfdm &dm);

// Whether the loaded row names this client's release date and version.
bool isThisClient(const Tfdm &dm);
// The released version of the loaded row (empty when none is loaded).
QString released(const Tfdm &dm);

} // namespace Release
