#pragma once

#include "data/sql/Connection.h"

#include <QLoggingCategory>
#include <QString>

// The connection's events for the log: connections tried and made, failovers, statements
// lost or refused; never a password.
Q_DECLARE_LOGGING_CATEGORY(lcConnection)

// What the server and the client library answer, read for the connection: which answers mean
// the connection is gone or refused, and every answer in the user's words. Used by the
// server list (connecting, failover) and by the statement path alike; not for the rest of
// the client.
namespace ServerMessages {

// The connection is gone (dropped, killed, a closed or silent socket).
bool isConnectionLost(unsigned code);
// A server that cannot take the connection now (stopped, unreachable, starting, not in the
// cluster's primary component): the next one of the list is tried. A refused login is the
// same on every node and is not.
bool tryNextServer(unsigned code);
// What a server answers a user's account whose access was changed since it logged in: a new
// password (wrong now), a locked account, a block after wrong passwords, an expired password.
bool accountRefused(unsigned code);

// The server's refusals and interruptions of a statement, in the user's words. A message
// this client does not know stays the server's or the client library's own.
QString serverMessage(unsigned code, const QString &message);
// The server's refusals of a value, which a user can cause by typing, in the user's words;
// the other refusals as serverMessage gives them.
QString userMessage(unsigned code, const QString &message);
// Why a connection was lost, to be shown within a sentence.
QString lostCause(unsigned code, const QString &message);
// Why one server of a list did not take the connection, within a line of the list.
QString serverFailure(unsigned code, const QString &message);
// Why connecting failed, in the user's words, naming what the settings gave.
QString connectMessage(unsigned code, const QString &message, const ConnectionParams &params);
// The one address the nodes of a cluster announce for this machine.
QString sameHost(const QString &server);

} // namespace ServerMessages
